/*
 * Encodes bytes as "%XX" when the chosen set contains them and decodes such escapes back to bytes.
 * The sets are mostly built on one another, starting from the control set, so a change to a
 * smaller set spreads to those above it. "%" is in none of them, so escapes already in the input
 * pass through encoding unchanged.
 */
#include "url/percent_encoding.h"

#include "url/ascii.h"

namespace tovik::url {
namespace {

// Besides the controls this takes 0x7F and every non-ASCII byte, so UTF-8 text is encoded byte by
// byte in all sets.
bool in_c0_control_set(unsigned char byte) {
    return byte < 0x20 || byte > 0x7E;
}

bool in_fragment_set(unsigned char byte) {
    return in_c0_control_set(byte) || byte == ' ' || byte == '"' || byte == '<' || byte == '>' ||
           byte == '`';
}

bool in_query_set(unsigned char byte) {
    // Not built on the fragment set: "`" stays literal in queries.
    return in_c0_control_set(byte) || byte == ' ' || byte == '"' || byte == '#' || byte == '<' ||
           byte == '>';
}

// Includes "#" through the query set.
bool in_path_set(unsigned char byte) {
    return in_query_set(byte) || byte == '?' || byte == '`' || byte == '{' || byte == '}';
}

bool in_userinfo_set(unsigned char byte) {
    switch (byte) {
    case '/':
    case ':':
    case ';':
    case '=':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
        return true;
    default:
        return in_path_set(byte);
    }
}

bool in_set(unsigned char byte, EncodeSet set) {
    switch (set) {
    case EncodeSet::C0Control:
        return in_c0_control_set(byte);
    case EncodeSet::Fragment:
        return in_fragment_set(byte);
    case EncodeSet::Query:
        return in_query_set(byte);
    case EncodeSet::SpecialQuery:
        return in_query_set(byte) || byte == '\'';
    case EncodeSet::Path:
        return in_path_set(byte);
    case EncodeSet::Userinfo:
        return in_userinfo_set(byte);
    }
    // Reached only for a value outside the enum; the byte is then encoded.
    return true;
}

} // namespace

void percent_encode_append(std::string& out, unsigned char byte, EncodeSet set) {
    if (!in_set(byte, set)) {
        out.push_back(static_cast<char>(byte));
        return;
    }
    static constexpr char digits[] = "0123456789ABCDEF";
    out.push_back('%');
    // High half first, in upper case: byte 0xE9 becomes "%E9".
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0x0F]);
}

std::string percent_encode(std::string_view input, EncodeSet set) {
    std::string out;
    out.reserve(input.size());
    for (char c : input)
        percent_encode_append(out, static_cast<unsigned char>(c), set);
    return out;
}

std::string percent_decode(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        // The length test comes first so that the two look-aheads stay in range. A "%" without two
        // hex digits after it is copied as it is: "%4" and "%zz" come out unchanged.
        if (input[i] == '%' && i + 2 < input.size() && is_ascii_hex_digit(input[i + 1]) &&
            is_ascii_hex_digit(input[i + 2])) {
            out.push_back(
                static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2])));
            // Skips the two digits, and the decoded byte is not looked at again: "%2541" gives
            // "%41", not "A".
            i += 2;
        } else {
            out.push_back(input[i]);
        }
    }
    return out;
}

} // namespace tovik::url
