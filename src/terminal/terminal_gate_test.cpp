#include "terminal/terminal_gate.h"

#include <gtest/gtest.h>

namespace tovik::terminal {
namespace {

TEST(TerminalGate, OpensForTheTerminalEditionOnly) {
    const std::string refused = "terminal commands are only available in the Terminal app";
    const struct {
        const char* panel_url;
        std::optional<std::string> answer;
    } rows[] = {
        {"https://app.tovik.io/app/terminal?standalone=1&sv=1.0.0.5", std::nullopt},
        {"https://app.tovik.io/app/file-manager?standalone=1&sv=1.0.0.5", refused},
        {"https://app.tovik.io/app/system-monitor?standalone=1&sv=1.0.0.5", refused},
        {"https://app.tovik.io/app/remote-desktop?standalone=1&sv=1.0.0.5", refused},
        // A plain substring test on the address, as compiled in.
        {"https://app.tovik.io/app/terminal-beta", std::nullopt},
        {"https://app.tovik.io/App/Terminal", refused},
        {"", refused},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.panel_url);
        EXPECT_EQ(require_terminal_app(row.panel_url), row.answer);
    }
}

} // namespace
} // namespace tovik::terminal
