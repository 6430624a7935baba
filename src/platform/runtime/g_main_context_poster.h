// MainLoopPoster over GLib's default main context, the one GTK's main loop runs.
#pragma once

#include "platform/runtime/main_loop_poster.h"

#include <thread>

namespace tovik::runtime {

class GMainContextPoster final : public MainLoopPoster {
  public:
    // The thread that constructs it is taken to be the main thread.
    GMainContextPoster();

    // Runs at G_PRIORITY_DEFAULT. From the main thread this is g_main_context_invoke_full, which
    // may run `function` at once; from any other thread it is always queued.
    void post(std::function<void()> function) override;
    bool on_main_thread() const override;

  private:
    std::thread::id main_thread_;
};

} // namespace tovik::runtime
