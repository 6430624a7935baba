// Standard base64 with padding, as a page's btoa writes it: for feeding the chunk commands.
#pragma once

#include <string>
#include <string_view>

namespace tovik::downloads::testing {

// Takes three bytes at a time as one 24-bit number and writes it as four 6-bit digits; missing
// bytes count as zero and their digits become "=". The single byte "M" (0x4D) gives digits 19 and
// 16, so "TQ==". Empty input gives empty text.
inline std::string encode_base64(std::string_view bytes) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended over the
        // other bits.
        unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
        const std::size_t left = bytes.size() - i;
        if (left > 1)
            value |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (left > 2)
            value |= static_cast<unsigned char>(bytes[i + 2]);
        text += alphabet[(value >> 18) & 63];
        text += alphabet[(value >> 12) & 63];
        text += left > 1 ? alphabet[(value >> 6) & 63] : '=';
        text += left > 2 ? alphabet[value & 63] : '=';
    }
    return text;
}

} // namespace tovik::downloads::testing
