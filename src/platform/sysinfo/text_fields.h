// Small locale-independent readers for the text the kernel writes.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tovik::sysinfo {

// Takes the text only if all of it is one number. from_chars skips no blanks and reads no sign
// here, so "42" gives 42 while "-1", "42 kB" and a value past 64 bits give nothing.
inline std::optional<std::uint64_t> parse_u64(std::string_view text) {
    std::uint64_t value = 0;
    auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || rest != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// from_chars reads a point as the decimal mark in any locale; leftover text and values out of
// range give nothing.
inline std::optional<double> parse_double(std::string_view text) {
    double value = 0;
    auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || rest != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// The pieces of `text` between runs of spaces and tabs.
inline std::vector<std::string_view> split_blanks(std::string_view text) {
    // The pieces are views into text and are valid only as long as its buffer.
    std::vector<std::string_view> pieces;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
        std::size_t end = at;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t')
            ++end;
        if (end > at)
            pieces.push_back(text.substr(at, end - at));
        at = end;
    }
    return pieces;
}

// Calls `each` with every line of `text`, without its line feed.
template <typename F> void for_each_line(std::string_view text, F&& each) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        // Without a line feed end is npos and substr takes the rest. "a\n\nb\n" gives "a", "" and
        // "b", with no empty line after the last feed.
        each(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

inline std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

} // namespace tovik::sysinfo
