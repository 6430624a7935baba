#include "remote/password_rule.h"

#include <algorithm>
#include <cstddef>

namespace tovik::remote {

namespace {

// The text arrives decoded from JSON, so it is well-formed UTF-8: every byte that is not a
// continuation byte starts one character.
std::size_t character_count(std::string_view utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }));
}

} // namespace

bool password_acceptable(std::string_view password) {
    return character_count(password) >= 8 && password.size() <= 128 &&
           password.find_first_of(std::string_view("\"'\0", 3)) == std::string_view::npos;
}

} // namespace tovik::remote
