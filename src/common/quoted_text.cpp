#include "common/quoted_text.h"

#include <cstdint>
#include <utility>

namespace tovik {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

template <class Out> void append_escape(Out& out, std::uint32_t unit) {
    const char escape[6] = {'\\',
                            'u',
                            hex_digits[(unit >> 12) & 0xF],
                            hex_digits[(unit >> 8) & 0xF],
                            hex_digits[(unit >> 4) & 0xF],
                            hex_digits[unit & 0xF]};
    out.append(escape, sizeof escape);
}

// The code point of the well-formed sequence at `p` (at most `left` bytes) and its length, or
// length 0 when the bytes there are not one.
std::pair<std::uint32_t, std::size_t> decode_one(const unsigned char* p, std::size_t left) {
    const unsigned char lead = p[0];
    std::size_t length = 0;
    std::uint32_t code = 0;
    unsigned char second_min = 0x80;
    unsigned char second_max = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        second_min = lead == 0xE0 ? 0xA0 : 0x80;
        second_max = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        second_min = lead == 0xF0 ? 0x90 : 0x80;
        second_max = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {0, 0};
    }
    if (left < length || p[1] < second_min || p[1] > second_max)
        return {0, 0};
    for (std::size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return {0, 0};
        code = (code << 6) | (p[i] & 0x3F);
    }
    return {code, length};
}

// One pass over the text, written as a double-quoted literal in ASCII alone. An ASCII script is
// what WebKit carries and parses most cheaply (one byte a character, no re-encoding on either
// side), which matters for the megabytes of terminal output that go this way.
template <bool controls_as_they_are, class Out>
void append_quoted(Out& out, std::string_view text) {
    out.reserve(out.size() + text.size() + 2);
    out.push_back('"');
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const auto* run = p;
        // Control characters other than the line ends may stand in a literal as they are, and
        // do: an escape sequence in every colour change would be many more bytes to carry and
        // to read back.
        while (p < end && *p < 0x80 && *p != '"' && *p != '\\' &&
               (controls_as_they_are ? *p != '\n' && *p != '\r' && *p != 0 : *p >= 0x20))
            ++p;
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        if (p == end)
            break;
        const unsigned char byte = *p;
        if (byte == '"' || byte == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(byte));
            ++p;
        } else if (byte == '\n') {
            out.append("\\n", 2);
            ++p;
        } else if (byte == '\r') {
            out.append("\\r", 2);
            ++p;
        } else if (byte < 0x80) {
            append_escape(out, byte);
            ++p;
        } else {
            auto [code, length] = decode_one(p, static_cast<std::size_t>(end - p));
            if (length == 0) {
                append_escape(out, 0xFFFD); // an ill-formed byte, as JSON's replacement does
                ++p;
                continue;
            }
            if (code >= 0x10000) {
                code -= 0x10000;
                append_escape(out, 0xD800 + (code >> 10));
                append_escape(out, 0xDC00 + (code & 0x3FF));
            } else {
                append_escape(out, code);
            }
            p += length;
        }
    }
    out.push_back('"');
}

// What append_quoted would write, counted rather than written.
struct Counter {
    std::size_t length = 0;
    std::size_t size() const { return length; }
    void reserve(std::size_t) {}
    void push_back(char) { ++length; }
    void append(const char*, std::size_t count) { length += count; }
};

} // namespace

void append_js_string(std::string& out, std::string_view text) {
    append_quoted<true>(out, text);
}

void append_json_string(std::string& out, std::string_view text) {
    append_quoted<false>(out, text);
}

std::size_t json_string_length(std::string_view text) {
    Counter counter;
    append_quoted<false>(counter, text);
    return counter.length;
}

} // namespace tovik
