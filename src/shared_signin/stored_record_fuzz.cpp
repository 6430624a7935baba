// Stored texts come from a credential store that every app of the user can write.
#include "shared_signin/shared_record.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto record = tovik::signin::decode_stored_record(text);
    // Whatever decodes must be a valid record, and its own text must read back the same.
    if (record) {
        auto again = tovik::signin::SharedRecord::make(record->user_id, record->refresh_token);
        if (!again || record->v != 1)
            std::abort();
        if (tovik::signin::decode_stored_record(record->to_json()) != record)
            std::abort();
    }
    return 0;
}
