/*
 * Turns the language number that an installer left in the registry into a short language code.
 * read_boot_language builds the key, queries it and hands the printed output to the parser. Each
 * step that fails gives an empty string, so callers see a single "unknown" result whatever the
 * cause.
 */
#include "main/boot_language.h"

#include "common/utf8.h"
#include "platform/registry/registry.h"

#include <cstdint>
#include <optional>

namespace tovik::app {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Takes decimal digits with at most one leading "+"; a minus sign, a hex prefix or no digits at
// all gives no number.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so the 64-bit value cannot wrap however long the text is.
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

std::string installer_language_key(std::string_view identifier, std::string_view product_name) {
    auto first_dot = identifier.find('.');
    if (first_dot == std::string_view::npos)
        return {};
    std::string_view rest = identifier.substr(first_dot + 1);
    // "a.b.c" gives "b"; for "a.b" the search finds no dot and substr takes all that is left.
    std::string_view second = rest.substr(0, rest.find('.'));
    return "HKCU\\Software\\" + std::string(second) + "\\" + std::string(product_name);
}

std::string boot_language_from_query(std::string_view output) {
    std::string text = decode_utf8_lossy(output);
    std::string_view view = text;
    while (!view.empty() && is_space(view.back()))
        view.remove_suffix(1);
    std::size_t start = view.size();
    while (start > 0 && !is_space(view[start - 1]))
        --start;
    auto number = parse_u32(view.substr(start));
    if (!number)
        return {};
    // 1065 is 0x429, and its low ten bits are 0x29, so "fa"; 1033 is 0x409, which gives "en".
    switch (*number & 0x3FF) {
    case 0x29:
        return "fa";
    case 0x09:
        return "en";
    case 0x01:
        return "ar";
    default:
        return {};
    }
}

std::string read_boot_language(std::string_view identifier, std::string_view product_name) {
    std::string key = installer_language_key(identifier, product_name);
    if (key.empty())
        return {};
    auto output = registry::query_value(key, "Installer Language");
    if (!output)
        return {};
    return boot_language_from_query(*output);
}

} // namespace tovik::app
