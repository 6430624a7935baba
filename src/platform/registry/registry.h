// A small stand-in for the Windows registry: values the platform's installers write are kept in
// a key/value file, and a query answers in the form `reg query KEY /v NAME` prints, so that the
// callers parse the same text on every platform.
//
// The file is $XDG_CONFIG_HOME/tovik/registry (or ~/.config/tovik/registry) with sections:
//     [HKCU\Software\tovik\Tovik-terminal]
//     Installer Language=1065
#pragma once

#include "common/result.h"

#include <string>
#include <string_view>

namespace tovik::registry {

// The path of the registry file from the environment.
std::string registry_file_path();

// The output of `reg query key /v name`; an error when the key or value does not exist.
Result<std::string> query_value(std::string_view key, std::string_view name);
Result<std::string> query_value_in(const std::string& file, std::string_view key,
                                   std::string_view name);

} // namespace tovik::registry
