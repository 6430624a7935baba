// The arguments of pty_spawn, as the dispatcher decodes them (absent or null: no value).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tovik::terminal {

struct SpawnRequest {
    std::optional<std::string> shell;
    std::optional<std::string> cwd;
    std::optional<std::uint16_t> cols;
    std::optional<std::uint16_t> rows;
};

} // namespace tovik::terminal
