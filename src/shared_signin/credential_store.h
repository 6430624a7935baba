// The shared record in the desktop's credential store.
//
// Every app of the family reads and writes the same item, so its form is a contract they share.
// It is fixed here and nowhere else:
//
//   - Secret Service schema name: "io.tovik.desktop.signin.SharedRecord" (kSchemaName), looked up
//     with SECRET_SCHEMA_DONT_MATCH_NAME, so an item another app stored under the same
//     attributes is found whatever schema it carries;
//   - attributes: "service" = the credential service name (a build setting every app of the
//     family sets alike, "io.tovik.desktop.signin" by default) and "username" = "shared";
//   - collection: the default (login) collection;
//   - label: "shared." followed by the service name;
//   - secret: UTF-8 text (content type text/plain) holding exactly the record's JSON text
//     (SharedRecord::to_json), at most 1280 UTF-16 code units long. The Secret Service has no
//     limit of its own; this one keeps every record one app can store readable by every app,
//     whatever its credential store.
//
// Calls never prompt: a locked item or collection is a failure, as is a session without a Secret
// Service. Every call opens the store afresh; nothing is cached.
#pragma once

#include "common/result.h"
#include "shared_signin/shared_record.h"

#include <cstddef>
#include <optional>
#include <string>

namespace tovik::signin {

inline constexpr const char* kSchemaName = "io.tovik.desktop.signin.SharedRecord";
inline constexpr const char* kServiceAttribute = "service";
inline constexpr const char* kUserNameAttribute = "username";
inline constexpr const char* kSharedUserName = "shared";
inline constexpr std::size_t kMaxRecordUtf16Units = 1280;

struct SigninVault {
    std::string service;
    std::string user_name = kSharedUserName;

    // The vault of this build: the credential service name of the build settings.
    static SigninVault shared();
    // A vault of another service name, for tests that must not touch a user's record.
    static SigninVault for_service(std::string service);

    std::string label() const { return user_name + "." + service; }
};

// The stored record, or nothing when there is none or the stored text does not count as a
// record (it stays in the store). An error when the store cannot be opened or read.
Result<std::optional<SharedRecord>> load_shared_record(const SigninVault& vault);

// Stores `json` (the output of SharedRecord::to_json) as the record, creating or replacing it.
// Fails, leaving the old record, when the text exceeds the size limit above.
Result<void> store_shared_record(const SigninVault& vault, const std::string& json);

// Deletes the record; no record is success. A record still found afterwards is a failure.
Result<void> delete_shared_record(const SigninVault& vault);

} // namespace tovik::signin
