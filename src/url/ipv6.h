// IPv6 hosts (the text between the brackets), including an embedded IPv4 tail ("::127.0.0.1").
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovik::url {

using Ipv6Address = std::array<std::uint16_t, 8>;

std::optional<Ipv6Address> parse_ipv6(std::string_view input);
// Lower-case hex without brackets; the first longest run of two or more zero pieces becomes "::".
std::string serialize_ipv6(const Ipv6Address& address);

} // namespace tovik::url
