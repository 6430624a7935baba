#include "common/unicode_trim.h"

#include <array>

namespace tovik {

namespace {

// Every character with the White_Space property, as its UTF-8 bytes. Each starts with a byte that
// can never be a continuation byte, so a match at either end is always a whole character.
constexpr std::array<std::string_view, 25> whitespace_sequences = {
    "\x09",         "\x0A",         "\x0B",         "\x0C",         "\x0D",
    "\x20",         "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80",
    "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
    "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

std::size_t leading_whitespace_length(std::string_view text) {
    for (std::string_view sequence : whitespace_sequences)
        if (text.starts_with(sequence))
            return sequence.size();
    return 0;
}

std::size_t trailing_whitespace_length(std::string_view text) {
    for (std::string_view sequence : whitespace_sequences)
        if (text.ends_with(sequence))
            return sequence.size();
    return 0;
}

} // namespace

std::string_view trim_unicode_whitespace(std::string_view utf8) {
    while (std::size_t length = leading_whitespace_length(utf8))
        utf8.remove_prefix(length);
    while (std::size_t length = trailing_whitespace_length(utf8))
        utf8.remove_suffix(length);
    return utf8;
}

} // namespace tovik
