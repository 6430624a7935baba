#include "terminal/env_lookup.h"

#include <cstdlib>

namespace tovik::terminal {

std::optional<std::string> process_env(std::string_view name) {
    if (const char* value = std::getenv(std::string(name).c_str()))
        return std::string(value);
    return std::nullopt;
}

} // namespace tovik::terminal
