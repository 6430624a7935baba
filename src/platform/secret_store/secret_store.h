// The desktop's credential store (the freedesktop Secret Service, through libsecret), reduced to
// what a caller that keeps one text secret under a set of attributes needs.
//
// Every call is synchronous on the caller's thread and never prompts: nothing is unlocked, a
// locked item or collection is a failure, and a missing Secret Service is a failure (there is no
// fallback to a file). A call that the service has not finished within kCallDeadline is given up
// and fails too.
#pragma once

#include "common/result.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tovik::secret_store {

// D-Bus alone would wait 25 s for each message to a service that has stalled; a caller that
// holds a lock of its own meanwhile must get its answer well before then.
inline constexpr std::chrono::seconds kCallDeadline{10};

// Where an item lives and how it is found. Searches ignore the schema name, so an item that
// another program stored under the same attributes, with or without that schema, is found too;
// items this layer creates carry the schema name all the same.
struct ItemAddress {
    std::string schema_name;
    std::vector<std::pair<std::string, std::string>> attributes;
};

// The secret of the item at `address` as UTF-8 text, or nothing when there is no such item.
// A locked item, a secret that is not text and any failure of the service are errors.
Result<std::optional<std::string>> read_text(const ItemAddress& address);

// Replaces the secret of the item at `address`, or creates the item in the default collection
// with `label`. A locked item or collection is an error; so is a missing default collection
// (creating one would ask the user for a password).
Result<void> write_text(const ItemAddress& address, const std::string& label,
                        const std::string& text);

// Deletes every item at `address`; none at all is success. An item that is still there
// afterwards (locked, or the deletion was refused) is an error.
Result<void> delete_items(const ItemAddress& address);

} // namespace tovik::secret_store
