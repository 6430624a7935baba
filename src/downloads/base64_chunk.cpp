#include "downloads/base64_chunk.h"

#include <array>
#include <cstdint>

namespace tovik::downloads {

namespace {

constexpr std::int8_t skip = -2;
constexpr std::int8_t invalid = -1;

constexpr std::array<std::int8_t, 256> make_table() {
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table)
        entry = invalid;
    for (int i = 0; i < 26; ++i) {
        table['A' + i] = static_cast<std::int8_t>(i);
        table['a' + i] = static_cast<std::int8_t>(26 + i);
    }
    for (int i = 0; i < 10; ++i)
        table['0' + i] = static_cast<std::int8_t>(52 + i);
    table['+'] = 62;
    table['/'] = 63;
    for (unsigned char c : {'\t', '\n', '\r', ' '})
        table[c] = skip;
    return table;
}

constexpr auto values = make_table();

} // namespace

Result<std::string> decode_base64(std::string_view text) {
    // Sized once from the input; a text without skipped characters fills all but the slack.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    char* to = out.data();
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = at + text.size();
    std::uint32_t bits = 0;
    int pending = 0;
    while (at < end) {
        // On a byte boundary, four characters of the alphabet make three bytes at once: a chunk
        // without line breaks goes this way from end to end, several times faster than a
        // character at a time. Anything else (a skipped character, "=", a bad byte) is left to
        // the loop below.
        if (pending == 0) {
            while (end - at >= 4) {
                const int a = values[at[0]], b = values[at[1]], c = values[at[2]],
                          d = values[at[3]];
                if ((a | b | c | d) < 0)
                    break;
                const auto group = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6 | d);
                to[0] = static_cast<char>(group >> 16);
                to[1] = static_cast<char>(group >> 8 & 0xFF);
                to[2] = static_cast<char>(group & 0xFF);
                to += 3;
                at += 4;
            }
            if (at == end)
                break;
        }
        const unsigned char c = *at++;
        if (c == '=')
            break;
        const std::int8_t value = values[c];
        if (value == skip)
            continue;
        if (value == invalid)
            return Error::message("bad base64");
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            *to++ = static_cast<char>((bits >> pending) & 0xFF);
        }
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
    return out;
}

} // namespace tovik::downloads
