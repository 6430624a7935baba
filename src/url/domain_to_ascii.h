// Internationalized domain names to their ASCII form (UTS 46, nontransitional, as URLs use it).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovik::url {

// `domain` is well-formed UTF-8. Empty when a label is invalid or the result would be empty.
// Labels split on "." and the three ideographic and full-width full stops.
std::optional<std::string> domain_to_ascii(std::string_view domain);

} // namespace tovik::url
