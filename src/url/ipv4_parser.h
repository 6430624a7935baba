// IPv4 hosts in the forms browsers accept: up to four parts, each decimal, "0x" hex or leading-0
// octal, the last part filling the bytes that are left ("http://0x7f.1/" is 127.0.0.1).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovik::url {

// Whether an ASCII domain must be read as IPv4: its last non-empty label is a number.
bool ends_in_a_number(std::string_view domain);
// Empty when `input` is not a valid IPv4 address (bad part, overflow, more than four parts).
std::optional<std::uint32_t> parse_ipv4(std::string_view input);
std::string serialize_ipv4(std::uint32_t address);

} // namespace tovik::url
