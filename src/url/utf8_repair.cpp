#include "url/utf8_repair.h"

namespace tovik::url {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// The length of the well-formed sequence at `at`, or the length of the ill-formed prefix to replace
// (given as a negative number).
int sequence_length(std::string_view input, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(input[i]); };
    unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90; // overlong
        if (lead == 0xF4)
            high = 0x8F; // above U+10FFFF
    } else {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        std::size_t pos = at + static_cast<std::size_t>(i);
        if (pos >= input.size())
            return -i;
        unsigned char next = byte(pos);
        unsigned char min = i == 1 ? low : 0x80;
        unsigned char max = i == 1 ? high : 0xBF;
        if (next < min || next > max)
            return -i;
    }
    return length;
}

} // namespace

std::string repair_utf8(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    std::size_t at = 0;
    while (at < input.size()) {
        int length = sequence_length(input, at);
        if (length > 0) {
            out.append(input.substr(at, static_cast<std::size_t>(length)));
            at += static_cast<std::size_t>(length);
        } else {
            out.append(replacement);
            at += static_cast<std::size_t>(-length);
        }
    }
    return out;
}

} // namespace tovik::url
