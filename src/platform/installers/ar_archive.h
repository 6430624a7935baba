// The members of an ar archive (the container of a .deb), read straight from its descriptor: we
// need where each member's bytes lie, not a copy of them.
#pragma once

#include "common/result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tovik::platform {

struct ArMember {
    std::string name;         // without the padding and the "/" some writers put at the end
    std::uint64_t offset = 0; // of the member's data in the file
    std::uint64_t size = 0;
};

// Every member in archive order; "not an ar archive" or "damaged ar archive" when the layout is
// not one we can trust.
Result<std::vector<ArMember>> read_ar_members(int fd);

} // namespace tovik::platform
