// Where a terminal session's output goes: the webview that started it, and only that one, since
// terminal output may hold secrets and other windows may show remote pages.
#pragma once

#include "terminal/session_events.h"
#include "window_shell/shell.h"

#include <string>

namespace tovik::app {

class ShellSessionEvents final : public terminal::SessionEvents {
  public:
    ShellSessionEvents(shell::Shell& shell, std::string label)
        : shell_(shell), label_(std::move(label)) {}
    // Never waits for the main thread: the reader that calls this is joined there.
    void emit(std::string_view event, nlohmann::json payload,
              std::function<void()> delivered) override {
        shell_.emit_to(label_, event, std::move(payload), std::move(delivered));
    }

  private:
    shell::Shell& shell_;
    std::string label_;
};

} // namespace tovik::app
