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
    std::size_t written = 0;
    std::uint32_t bits = 0;
    int pending = 0;
    for (char c : text) {
        if (c == '=')
            break;
        std::int8_t value = values[static_cast<unsigned char>(c)];
        if (value == skip)
            continue;
        if (value == invalid)
            return Error::message("bad base64");
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            out[written++] = static_cast<char>((bits >> pending) & 0xFF);
        }
    }
    out.resize(written);
    return out;
}

} // namespace tovik::downloads
