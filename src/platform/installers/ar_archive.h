// The members of an ar archive (the container of a .deb), read straight from its descriptor: we
// need where each member's bytes lie, not a copy of them.
#pragma once

#include "common/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::platform {

struct ArMember {
    std::string name;         // without the padding and the "/" some writers put at the end
    std::uint64_t offset = 0; // of the member's data in the file
    std::uint64_t size = 0;
};

// A package holds four members; a hostile archive of countless empty ones must not cost us a
// record each.
inline constexpr std::size_t max_ar_members = 16;
inline constexpr std::string_view not_a_package_text = "not a Debian package";

// Every member in archive order; "not an ar archive" or "damaged ar archive" when the layout is
// not one we can trust, "not a Debian package" when it holds more than max_ar_members.
Result<std::vector<ArMember>> read_ar_members(int fd);

} // namespace tovik::platform
