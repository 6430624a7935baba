#include "remote/password_rule.h"

#include "common/utf8.h"

#include <algorithm>
#include <cstddef>

namespace tovik::remote {

namespace {

// For well-formed UTF-8 only: every byte that is not a continuation byte starts one character.
std::size_t character_count(std::string_view utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }));
}

} // namespace

bool password_acceptable(std::string_view password) {
    // The helper reads the password as raw bytes, not from JSON: an ill-formed sequence there
    // (an overlong quote, C0 A2, say) would pass a test for the quote byte and reach the engine.
    return is_well_formed_utf8(password) && character_count(password) >= 8 &&
           password.size() <= 128 &&
           password.find_first_of(std::string_view("\"'\0", 3)) == std::string_view::npos;
}

} // namespace tovik::remote
