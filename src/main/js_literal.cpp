#include "main/js_literal.h"

#include <cstdio>

namespace tovik::app {

namespace {

// Decodes one UTF-8 character at `i`; invalid bytes come back as themselves with length 1.
char32_t next_code_point(std::string_view text, std::size_t& i, bool& valid) {
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    unsigned char lead = byte(i);
    valid = true;
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
        valid = false;
        ++i;
        return lead;
    }
    char32_t value = lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        unsigned char next = byte(i + static_cast<std::size_t>(k));
        if ((next & 0xC0) != 0x80) {
            valid = false;
            ++i;
            return lead;
        }
        value = (value << 6) | (next & 0x3F);
    }
    i += static_cast<std::size_t>(length);
    return value;
}

bool printable(char32_t c) {
    if (c < 0x20 || c == 0x7F)
        return false;
    if (c >= 0x80 && c < 0xA0) // C1 controls
        return false;
    // Line and paragraph separators end a line in older engines' string literals.
    if (c == 0x2028 || c == 0x2029)
        return false;
    return true;
}

} // namespace

std::string js_string_literal(std::string_view text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size();) {
        std::size_t start = i;
        bool valid = true;
        char32_t c = next_code_point(text, i, valid);
        if (!valid) {
            out += "\\u{fffd}";
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        case '\t':
            out += "\\t";
            continue;
        case '\r':
            out += "\\r";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case 0:
            out += "\\u0000";
            continue;
        case '<': // so that "</script>" cannot end a script element the literal stands in
            out += "\\u003c";
            continue;
        default:
            break;
        }
        if (!printable(c)) {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
            out += buffer;
            continue;
        }
        out.append(text.substr(start, i - start));
    }
    out += '"';
    return out;
}

} // namespace tovik::app
