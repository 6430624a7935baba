// Runs the real shell and WebKitGTK with test pages whose terminal commands reach the real
// session table, as the application's dispatcher would run them. Pages report through
// tovik_app_ready, which the harness records with the calling window's label.
#pragma once

#include "memory_assets.h"
#include "terminal/pty_sessions.h"
#include "window_shell/shell.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tovik::testing {

struct PageReport {
    std::string label;
    nlohmann::json message;
};

class TerminalHarness {
  public:
    // Skips the test (returns false) when there is no display.
    bool start(std::map<std::string, std::string, std::less<>> pages);
    // Runs the loop until `done` holds after a report or a poll, or a generous hang guard runs
    // out (false).
    bool run_until(std::function<bool()> done);

    shell::Shell& shell() { return *shell_; }
    std::vector<PageReport> reports;
    // Called for each report, on the main thread.
    std::function<void(const PageReport&)> on_report;

  private:
    void handle(shell::CommandRequest& request, const nlohmann::json& args);

    std::unique_ptr<shell::Shell> shell_;
    // Destroyed before the shell: every reader is joined while the shell can still take events.
    std::shared_ptr<terminal::PtySessions> sessions_;
    std::function<bool()> done_;
};

} // namespace tovik::testing
