/*
 * Turns a UTF-8 label into Punycode. The label is decoded to code points, the ASCII ones are
 * copied out in order, and the rest are inserted in ascending order, with the distance to the next
 * insertion written as a base-36 number of varying length. The bias from adapt sets the digit
 * thresholds of the next number, so it has to be recomputed after every insertion, in step with a
 * decoder.
 */
#include "url/punycode.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace tovik::url {
namespace {

constexpr std::uint32_t base = 36;
constexpr std::uint32_t t_min = 1;
constexpr std::uint32_t t_max = 26;
constexpr std::uint32_t skew = 38;
constexpr std::uint32_t damp = 700;
constexpr std::uint32_t initial_bias = 72;
constexpr std::uint32_t initial_n = 0x80;

std::vector<std::uint32_t> decode_utf8(std::string_view text) {
    std::vector<std::uint32_t> code_points;
    for (std::size_t i = 0; i < text.size();) {
        auto lead = static_cast<unsigned char>(text[i]);
        int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::uint32_t value = length == 1   ? lead
                              : length == 2 ? lead & 0x1Fu
                              : length == 3 ? lead & 0x0Fu
                                            : lead & 0x07u;
        // The size check keeps a sequence cut off at the end of the text from reading past it.
        for (int k = 1; k < length && i + static_cast<std::size_t>(k) < text.size(); ++k)
            value = (value << 6) |
                    (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3Fu);
        code_points.push_back(value);
        i += static_cast<std::size_t>(length);
    }
    return code_points;
}

char encode_digit(std::uint32_t digit) {
    return static_cast<char>(digit < 26 ? 'a' + digit : '0' + (digit - 26));
}

std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first_time) {
    delta = first_time ? delta / damp : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    while (delta > ((base - t_min) * t_max) / 2) {
        delta /= base - t_min;
        k += base;
    }
    return k + (base - t_min + 1) * delta / (delta + skew);
}

} // namespace

std::optional<std::string> punycode_encode(std::string_view label) {
    const std::vector<std::uint32_t> input = decode_utf8(label);
    std::string output;
    for (std::uint32_t c : input) {
        if (c < 0x80)
            output.push_back(static_cast<char>(c));
    }
    // Stays fixed while handled grows; the two are equal only at the first insertion, which adapt
    // damps more strongly.
    const auto basic_count = static_cast<std::uint32_t>(output.size());
    std::uint32_t handled = basic_count;
    if (basic_count > 0)
        output.push_back('-');
    std::uint32_t n = initial_n;
    std::uint32_t delta = 0;
    std::uint32_t bias = initial_bias;
    constexpr std::uint32_t max = std::numeric_limits<std::uint32_t>::max();
    while (handled < input.size()) {
        std::uint32_t m = max;
        for (std::uint32_t c : input) {
            if (c >= n && c < m)
                m = c;
        }
        // Tests by division, before multiplying, that delta + (m - n) * (handled + 1) still fits
        // in 32 bits.
        if (m - n > (max - delta) / (handled + 1))
            return std::nullopt;
        delta += (m - n) * (handled + 1);
        n = m;
        for (std::uint32_t c : input) {
            if (c < n && ++delta == 0)
                return std::nullopt;
            if (c != n)
                continue;
            // For "bücher", delta is (0xFC - 0x80) * 6 + 1 = 745 here. With bias 72 the thresholds
            // are 1, 1 and 26, giving the digits 10, 21 and 0, so "kva" follows "bcher-".
            std::uint32_t q = delta;
            for (std::uint32_t k = base;; k += base) {
                std::uint32_t t = k <= bias ? t_min : k >= bias + t_max ? t_max : k - bias;
                if (q < t)
                    break;
                output.push_back(encode_digit(t + (q - t) % (base - t)));
                q = (q - t) / (base - t);
            }
            output.push_back(encode_digit(q));
            bias = adapt(delta, handled + 1, handled == basic_count);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    return output;
}

} // namespace tovik::url
