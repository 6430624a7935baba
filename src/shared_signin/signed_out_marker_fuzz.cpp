// The marker is a file that any app of the family, or anything else of the user, may write.
#include "shared_signin/signin_dir.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::int64_t stamp = tovik::signin::parse_signed_out_at(bytes);
    // A stamp that was read must be what the writer would have written for it.
    if (stamp != 0 && tovik::signin::parse_signed_out_at(std::to_string(stamp) + "\n") != stamp)
        std::abort();
    tovik::signin::next_signed_out_at(stamp, stamp);
    return 0;
}
