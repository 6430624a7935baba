// Reading environment variables through a function, so that the choices made from them can be
// tested with any environment.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tovik::terminal {

using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// This process's environment.
std::optional<std::string> process_env(std::string_view name);

} // namespace tovik::terminal
