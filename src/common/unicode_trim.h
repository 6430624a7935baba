// Trimming of Unicode white space on UTF-8 text.
#pragma once

#include <string_view>

namespace tovik {

// Drops the characters with the Unicode White_Space property from both ends of `utf8`. U+200B and
// U+FEFF are not white space and stay. Never cuts a character in two, even in ill-formed input.
std::string_view trim_unicode_whitespace(std::string_view utf8);

} // namespace tovik
