/*
 * Decides whether a domain has to be read as IPv4, parses it into a 32-bit number and writes that
 * number back as four decimal parts. Both the test and the parser split on dots and share
 * parse_number, so they agree on what hex and octal look like. A name that passes ends_in_a_number
 * can still fail parse_ipv4, and callers need to treat that as an invalid host.
 */
#include "url/ipv4_parser.h"

#include "url/ascii.h"

#include <vector>

namespace tovik::url {
namespace {

// Parts above this are failures whatever their position, so the value can stop growing there
// instead of overflowing.
constexpr std::uint64_t number_cap = std::uint64_t{1} << 33;

// Always returns at least one part, so back() is valid on the result: "" gives one empty part, and
// "1." gives "1" and "".
std::vector<std::string_view> split_on_dots(std::string_view input) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = input.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(input.substr(start));
            return parts;
        }
        parts.push_back(input.substr(start, dot - start));
        start = dot + 1;
    }
}

bool is_digit_in_radix(char c, int radix) {
    if (radix == 16)
        return is_ascii_hex_digit(c);
    if (radix == 8)
        return c >= '0' && c <= '7';
    return is_ascii_digit(c);
}

std::optional<std::uint64_t> parse_number(std::string_view input) {
    if (input.empty())
        return std::nullopt;
    int radix = 10;
    // The prefix is stripped before the digits are read, so "0x" alone has none left and counts as
    // 0. A single "0" is too short for either prefix and stays decimal.
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (char c : input) {
        if (!is_digit_in_radix(c, radix))
            return std::nullopt;
        // Later digits are still checked for validity after the value stops growing. The last step
        // starts below 2^33, so even in hex the result stays under 2^38.
        if (value < number_cap)
            value = value * static_cast<std::uint64_t>(radix) +
                    static_cast<std::uint64_t>(hex_value(c));
    }
    return value;
}

} // namespace

bool ends_in_a_number(std::string_view domain) {
    std::vector<std::string_view> parts = split_on_dots(domain);
    if (parts.back().empty()) {
        // Only one trailing dot is forgiven: "1." ends in a number, while "1.." still has an empty
        // last part and does not.
        if (parts.size() == 1)
            return false;
        parts.pop_back();
    }
    std::string_view last = parts.back();
    if (last.empty())
        return false;
    // The all-digits test catches what parse_number refuses: "08" is bad octal, yet it must count
    // as a number so that the host fails instead of passing as a domain.
    bool all_digits = true;
    for (char c : last)
        all_digits = all_digits && is_ascii_digit(c);
    return all_digits || parse_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
    std::vector<std::string_view> parts = split_on_dots(input);
    if (parts.back().empty() && parts.size() > 1)
        parts.pop_back();
    if (parts.size() > 4)
        return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (std::string_view part : parts) {
        std::optional<std::uint64_t> number = parse_number(part);
        if (!number)
            return std::nullopt;
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255)
            return std::nullopt;
    }
    // The parts before the last fill one byte each. An empty part has already failed in
    // parse_number, so numbers holds at least one entry and the subtraction cannot wrap.
    std::size_t filled_bytes = numbers.size() - 1;
    // For "0x7f.1" one byte is filled, the last part must be below 2^24, and the address is 1 +
    // (127 << 24), or 127.0.0.1. A lone part may use all 32 bits.
    std::uint64_t last_limit = std::uint64_t{1} << (8 * (4 - filled_bytes));
    if (numbers.back() >= last_limit)
        return std::nullopt;
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i < filled_bytes; ++i)
        address += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(address);
}

std::string serialize_ipv4(std::uint32_t address) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift > 0)
            out.push_back('.');
    }
    return out;
}

} // namespace tovik::url
