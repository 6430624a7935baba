// The shell's main loop as a runtime poster, so that worker tasks can wait for work done there
// with runtime::run_on_main_sync.
#pragma once

#include "platform/runtime/main_loop_poster.h"
#include "window_shell/shell.h"

namespace tovik {

class ShellPoster final : public runtime::MainLoopPoster {
  public:
    explicit ShellPoster(shell::Shell& shell) : shell_(shell) {}
    // A task posted after the shell has gone is dropped unrun.
    void post(std::function<void()> function) override { shell_.post(std::move(function)); }
    bool on_main_thread() const override { return shell_.on_main_thread(); }

  private:
    shell::Shell& shell_;
};

} // namespace tovik
