// Punycode encoding of an already mapped and validated label (without the "xn--" prefix).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovik::url {

// `label` is well-formed UTF-8. Empty on arithmetic overflow (labels far beyond any real host).
std::optional<std::string> punycode_encode(std::string_view label);

} // namespace tovik::url
