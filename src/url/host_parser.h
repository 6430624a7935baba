// Hosts of URLs: domains and IP addresses for special schemes, opaque hosts for the others.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovik::url {

enum class HostKind {
    Domain, // special schemes: percent-decoded, IDNA-mapped, IPv4 recognised
    Opaque, // other schemes: kept as written, C0 controls and non-ASCII percent-encoded
};

// The serialized host ("example.com", "127.0.0.1", "[::1]"), or empty when `input` is not one.
// `input` is not empty, except for opaque hosts.
std::optional<std::string> parse_host(std::string_view input, HostKind kind);

} // namespace tovik::url
