// Which passwords the engine is handed.
#pragma once

#include <string_view>

namespace tovik::remote {

inline constexpr std::string_view bad_password_text = "bad password";

// Well-formed UTF-8 of at least 8 characters and at most 128 bytes, no double or single quote,
// and no NUL (it could not reach the engine as one argument). Every other character, line breaks
// included, is allowed and passed on unchanged.
bool password_acceptable(std::string_view password);

} // namespace tovik::remote
