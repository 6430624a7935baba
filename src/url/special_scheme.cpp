/*
 * Answers from one constant table which schemes are special and which port each has by default.
 */
#include "url/special_scheme.h"

#include <array>

namespace tovik::url {
namespace {

struct SpecialScheme {
    std::string_view name;
    std::optional<std::uint16_t> port;
};

constexpr std::array<SpecialScheme, 6> special_schemes{{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

const SpecialScheme* find(std::string_view scheme) {
    for (const SpecialScheme& entry : special_schemes) {
        if (entry.name == scheme)
            return &entry;
    }
    return nullptr;
}

} // namespace

bool is_special_scheme(std::string_view scheme) {
    return find(scheme) != nullptr;
}

// Names are compared exactly, so the scheme must already be lower case; "file" and an unknown
// scheme both give no port.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
    const SpecialScheme* entry = find(scheme);
    return entry ? entry->port : std::nullopt;
}

} // namespace tovik::url
