#include "manifest/label_glob.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace tovik::manifest {

namespace {

// Bytes that are not well-formed UTF-8 become code points above the Unicode range, one per byte, so
// that such a byte still matches only itself and "?" still consumes it.
constexpr char32_t stray_byte_base = 0x110000;

std::size_t sequence_length(std::uint8_t lead) {
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 0;
}

std::vector<char32_t> decode(std::string_view text) {
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    std::vector<char32_t> out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<std::uint8_t>(text[i]);
        std::size_t length = sequence_length(lead);
        bool ok = length != 0 && i + length <= text.size();
        char32_t value = length == 1 ? lead : (lead & (0x7F >> length));
        for (std::size_t k = 1; ok && k < length; ++k) {
            auto next = static_cast<std::uint8_t>(text[i + k]);
            ok = (next & 0xC0) == 0x80;
            value = (value << 6) | (next & 0x3F);
        }
        ok = ok && value >= smallest[length] && value <= 0x10FFFF &&
             !(value >= 0xD800 && value <= 0xDFFF);
        if (!ok) {
            out.push_back(stray_byte_base + lead);
            ++i;
            continue;
        }
        out.push_back(value);
        i += length;
    }
    return out;
}

// Labels may come from path-like names on other platforms, so the two separators are one.
char32_t fold_separator(char32_t c) {
    return c == U'\\' ? U'/' : c;
}

std::string describe(char32_t c) {
    if (c < 0x80)
        return std::string(1, static_cast<char>(c));
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
    return buffer;
}

} // namespace

bool LabelGlob::Token::accepts(char32_t c) const {
    c = fold_separator(c);
    switch (kind) {
    case TokenKind::Literal:
        return fold_separator(literal) == c;
    case TokenKind::AnyOne:
        return true;
    case TokenKind::AnyRun:
        return true;
    case TokenKind::Set:
        break;
    }
    bool inside = false;
    for (const Range& range : ranges) {
        if ((c >= range.first && c <= range.last) ||
            (c == U'/' && range.first <= U'\\' && U'\\' <= range.last)) {
            inside = true;
            break;
        }
    }
    return inside != negated;
}

Result<LabelGlob> LabelGlob::compile(std::string_view text) {
    std::vector<char32_t> chars = decode(text);
    std::vector<Token> tokens;
    auto fail = [&](const std::string& reason) {
        return Error::message("invalid label pattern \"" + std::string(text) + "\": " + reason);
    };
    for (std::size_t i = 0; i < chars.size(); ++i) {
        char32_t c = chars[i];
        Token token;
        if (c == U'*') {
            // Two stars in a row mean no more than one.
            if (!tokens.empty() && tokens.back().kind == TokenKind::AnyRun)
                continue;
            token.kind = TokenKind::AnyRun;
        } else if (c == U'?') {
            token.kind = TokenKind::AnyOne;
        } else if (c == U'[') {
            token.kind = TokenKind::Set;
            std::size_t j = i + 1;
            if (j < chars.size() && (chars[j] == U'!' || chars[j] == U'^')) {
                token.negated = true;
                ++j;
            }
            // A "]" right after the opening (or after the negation) is a member, not the end.
            std::size_t first_member = j;
            bool closed = false;
            while (j < chars.size()) {
                if (chars[j] == U']' && j != first_member) {
                    closed = true;
                    break;
                }
                char32_t low = chars[j];
                char32_t high = low;
                if (j + 2 < chars.size() && chars[j + 1] == U'-' && chars[j + 2] != U']') {
                    high = chars[j + 2];
                    if (high < low)
                        return fail("range " + describe(low) + "-" + describe(high) +
                                    " is reversed");
                    j += 2;
                }
                token.ranges.push_back({low, high});
                ++j;
            }
            if (!closed)
                return fail("\"[\" at " + std::to_string(i) + " is not closed");
            i = j;
        } else {
            token.literal = c;
        }
        tokens.push_back(std::move(token));
    }
    return LabelGlob(std::string(text), std::move(tokens));
}

bool LabelGlob::matches(std::string_view label) const {
    std::vector<char32_t> chars = decode(label);
    // Classic single-star backtracking: on a mismatch, let the latest "*" swallow one more
    // character. Every other token consumes exactly one character, so this is complete.
    std::size_t t = 0;
    std::size_t c = 0;
    std::size_t star_token = tokens_.size();
    std::size_t star_char = 0;
    while (c < chars.size()) {
        if (t < tokens_.size() && tokens_[t].kind == TokenKind::AnyRun) {
            star_token = t++;
            star_char = c;
        } else if (t < tokens_.size() && tokens_[t].accepts(chars[c])) {
            ++t;
            ++c;
        } else if (star_token != tokens_.size()) {
            t = star_token + 1;
            c = ++star_char;
        } else {
            return false;
        }
    }
    while (t < tokens_.size() && tokens_[t].kind == TokenKind::AnyRun)
        ++t;
    return t == tokens_.size();
}

} // namespace tovik::manifest
