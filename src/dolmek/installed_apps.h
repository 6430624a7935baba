// The platform's programs installed on this machine, for the app-store page.
#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace tovik::dolmek {

// The query the Windows edition runs in PowerShell, kept as it stands: it reads the three
// uninstall keys and writes the entries of the platform's publisher as compressed JSON.
extern const std::string_view installed_apps_script;

// The script's output as the command answers it: byte-order marks and white space around it
// dropped, a lone object taken as a list of one, anything unreadable an empty list, and every
// element's location filled in.
nlohmann::json installed_apps_from_output(std::string_view output);

// An element with its empty `location` filled from the folder of its `icon`.
nlohmann::json fill_install_location(nlohmann::json element);

// On Linux: the desktop entries whose name or command names the product.
nlohmann::json list_installed_apps();

} // namespace tovik::dolmek
