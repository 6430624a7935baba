// Byte classes the parser asks about. Input bytes arrive as int so that the end of input (-1) fits.
#pragma once

namespace tovik::url {

inline constexpr int end_of_input = -1;

inline bool is_ascii_digit(int c) {
    return c >= '0' && c <= '9';
}
inline bool is_ascii_alpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool is_ascii_alphanumeric(int c) {
    return is_ascii_digit(c) || is_ascii_alpha(c);
}
inline bool is_ascii_hex_digit(int c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline int hex_value(int c) {
    if (is_ascii_digit(c))
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}
inline char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace tovik::url
