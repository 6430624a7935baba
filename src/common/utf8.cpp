#include "common/utf8.h"

#include <cstdint>
#include <cstring>

namespace tovik {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// The shape of a sequence that starts with `lead`: its total length, and the range the second
// byte must fall in. The narrowed ranges after E0, ED, F0 and F4 are what exclude overlongs,
// surrogates and code points above U+10FFFF. Length 0 means the byte can never start a sequence.
struct LeadInfo {
    std::size_t length;
    std::uint8_t second_min;
    std::uint8_t second_max;
};

LeadInfo lead_info(std::uint8_t lead) {
    if (lead < 0x80)
        return {1, 0, 0};
    if (lead >= 0xC2 && lead <= 0xDF)
        return {2, 0x80, 0xBF};
    if (lead == 0xE0)
        return {3, 0xA0, 0xBF};
    if (lead == 0xED)
        return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF)
        return {3, 0x80, 0xBF};
    if (lead == 0xF0)
        return {4, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3)
        return {4, 0x80, 0xBF};
    if (lead == 0xF4)
        return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

bool is_continuation(std::uint8_t byte) {
    return byte >= 0x80 && byte <= 0xBF;
}

// How many bytes of `bytes` from `start` form a well-formed prefix of the sequence led there,
// stopping at the first byte that cannot follow (never more than the sequence's length).
std::size_t valid_prefix_length(std::string_view bytes, std::size_t start, const LeadInfo& info) {
    std::size_t taken = 1;
    while (taken < info.length && start + taken < bytes.size()) {
        const auto byte = static_cast<std::uint8_t>(bytes[start + taken]);
        const bool fits = taken == 1 ? (byte >= info.second_min && byte <= info.second_max)
                                     : is_continuation(byte);
        if (!fits)
            break;
        ++taken;
    }
    return taken;
}

} // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const LeadInfo info = lead_info(static_cast<std::uint8_t>(bytes[i]));
        if (info.length == 0) {
            out += replacement_character;
            ++i;
            continue;
        }
        const std::size_t taken = valid_prefix_length(bytes, i, info);
        if (taken == info.length)
            out.append(bytes.substr(i, taken));
        else
            // The byte that broke the sequence is not consumed: it may start the next one.
            out += replacement_character;
        i += taken;
    }
    return out;
}

bool is_well_formed_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Eight ASCII bytes at a time: most of a listing or a log.
        if (bytes.size() - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const LeadInfo info = lead_info(static_cast<std::uint8_t>(bytes[i]));
        if (info.length == 0 || i + info.length > bytes.size() ||
            valid_prefix_length(bytes, i, info) != info.length)
            return false;
        i += info.length;
    }
    return true;
}

std::size_t utf8_incomplete_tail(std::string_view bytes) {
    const std::size_t size = bytes.size();
    for (std::size_t tail = 1; tail <= 3 && tail <= size; ++tail) {
        const std::size_t start = size - tail;
        const LeadInfo info = lead_info(static_cast<std::uint8_t>(bytes[start]));
        if (info.length == 0) {
            if (is_continuation(static_cast<std::uint8_t>(bytes[start])))
                continue;
            return 0;
        }
        // A lead byte: the tail is held back only if everything after it fits and more is needed.
        if (info.length > tail && valid_prefix_length(bytes, start, info) == tail)
            return tail;
        return 0;
    }
    return 0;
}

} // namespace tovik
