// A watch for an fd turning writable (or readable), on GLib's default main context (the one GTK's
// loop runs).
#pragma once

#include <functional>

typedef struct _GSource GSource;

namespace tovik::pty {

enum class WatchNext {
    Keep,
    Stop,
};

enum class FdState {
    Writable,
    Readable,
    HungUp, // the other side is gone, or the fd failed
};

enum class FdWait {
    Writable,
    Readable,
};

class MainLoopFdWatch {
  public:
    // Calls `on_ready` on the main thread whenever `fd` can be written (or read, as `wait` says)
    // or has hung up, until it answers WatchNext::Stop or the watch is destroyed. `fd` must
    // outlive the watch.
    MainLoopFdWatch(int fd, std::function<WatchNext(FdState)> on_ready,
                    FdWait wait = FdWait::Writable);
    // On the main thread: the callback will not run again once this returns.
    ~MainLoopFdWatch();
    MainLoopFdWatch(const MainLoopFdWatch&) = delete;
    MainLoopFdWatch& operator=(const MainLoopFdWatch&) = delete;

    bool active() const;

  private:
    GSource* source_;
    std::function<WatchNext(FdState)> on_ready_;
};

} // namespace tovik::pty
