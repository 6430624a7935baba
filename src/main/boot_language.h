// The boot language: what the platform's installer recorded as the user's choice.
#pragma once

#include <string>
#include <string_view>

namespace tovik::app {

// The registry key of the installer language: "HKCU\Software\" + the identifier's second
// dot-separated part + "\" + the product name; empty when the identifier has no second part.
std::string installer_language_key(std::string_view identifier, std::string_view product_name);

// From a registry query's output: its last token as a decimal number, its low 10 bits (the
// primary language) mapped to "fa", "en", "ar", or "" for anything else or no number.
std::string boot_language_from_query(std::string_view output);

std::string read_boot_language(std::string_view identifier, std::string_view product_name);

} // namespace tovik::app
