// Runs the real shell with the real WebKitGTK engine and the compiled-in access table, serving
// test pages. Pages report through the tovik_app_ready command, which the harness records.
#pragma once

#include "memory_assets.h"
#include "window_shell/shell.h"
#include "window_shell/webkit_engine.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tovik::testing {

// Included by every test page: `T` is the page bridge, `report(m)` records m in the harness.
inline const char page_prelude[] =
    "<meta charset='utf-8'><script>const T = window.__TOVIK_INTERNALS__;"
    "function report(m) { return T.invoke('tovik_app_ready', m); }</script>";

class ShellHarness {
  public:
    // Skips the test (returns false) when there is no display.
    // `handler`, when given, replaces the recording test commands (to run the real dispatcher).
    bool start(std::map<std::string, std::string, std::less<>> pages,
               shell::InvokeHandler handler = {});
    // Runs the loop until `done` holds after a report or a poll, or a generous guard expires
    // (a hang guard, not a timing check). Returns false on the guard.
    bool run_until(std::function<bool()> done);

    shell::Shell& shell() { return *shell_; }
    std::vector<nlohmann::json> reports;
    std::vector<std::string> commands;
    std::vector<std::string> log_lines;
    int events_delivered = 0;
    // Called for each report, on the main thread.
    std::function<void(const nlohmann::json&)> on_report;

  private:
    std::unique_ptr<shell::Shell> shell_;
    std::function<bool()> done_;
};

std::string page(std::string body);

// A small window for a test: its label, its first address and its inner size.
shell::WindowOptions test_window(std::string label, std::string url,
                                 shell::LogicalSize size = {300, 200});

// Runs the shell's loop until `done` holds, polled every 50 ms, or a generous guard expires (a
// hang guard, not a timing check). Returns false on the guard.
bool run_shell_until(shell::Shell& shell, const std::function<bool()>& done);

} // namespace tovik::testing
