// The schemes whose URLs always have a host and a list path, and their default ports.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tovik::url {

bool is_special_scheme(std::string_view scheme);
// The port a serialization leaves out; "file" and the non-special schemes have none.
std::optional<std::uint16_t> default_port(std::string_view scheme);

} // namespace tovik::url
