// What may travel to a page as a function's arguments instead of script source: WebKit carries
// objects, strings and numbers that way, and nothing else (no arrays, booleans or null). Strings
// must be well-formed UTF-8 without NUL, since they cross as C strings.
#pragma once

#include <nlohmann/json.hpp>

namespace tovik::shell {

bool fits_function_arguments(const nlohmann::json& value);

} // namespace tovik::shell
