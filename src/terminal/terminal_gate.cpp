#include "terminal/terminal_gate.h"

namespace tovik::terminal {

std::optional<std::string> require_terminal_app(std::string_view panel_url) {
    if (panel_url.find("app/terminal") != std::string_view::npos)
        return std::nullopt;
    return "terminal commands are only available in the Terminal app";
}

} // namespace tovik::terminal
