/*
 * Walks a JSON value depth first and answers whether the whole of it can cross as function
 * arguments: one misfit at any depth, in a key or in a value, refuses everything.
 */
#include "window_shell/function_arguments.h"

#include "common/utf8.h"

#include <cmath>

namespace tovik::shell {

// Recurses once for each nested object, so stack use grows with the nesting of the value. An empty
// object passes, since nothing in it can fail.
bool fits_function_arguments(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::object:
        for (const auto& [key, item] : value.items())
            if (key.find('\0') != std::string::npos || !is_well_formed_utf8(key) ||
                !fits_function_arguments(item))
                return false;
        return true;
    case nlohmann::json::value_t::string: {
        const auto& text = value.get_ref<const std::string&>();
        return text.find('\0') == std::string::npos && is_well_formed_utf8(text);
    }
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
        return true;
    case nlohmann::json::value_t::number_float:
        // A script would write NaN and the infinities as null; keep them on that path.
        return std::isfinite(value.get<double>());
    // Arrays, booleans and null end here, and so do the library's binary and discarded values.
    default:
        return false;
    }
}

} // namespace tovik::shell
