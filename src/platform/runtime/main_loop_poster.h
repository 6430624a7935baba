// Handing work to the thread that runs the GTK main loop, the only one allowed to touch widgets.
#pragma once

#include <functional>

namespace tovik::runtime {

class MainLoopPoster {
  public:
    virtual ~MainLoopPoster();
    // Queues `function` to run on the main thread. One that throws is reported like a task.
    virtual void post(std::function<void()> function) = 0;
    virtual bool on_main_thread() const = 0;
};

} // namespace tovik::runtime
