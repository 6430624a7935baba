#include "platform/pty/main_loop_fd_watch.h"

#include <glib-unix.h>
#include <glib.h>

namespace tovik::pty {

namespace {

gboolean dispatch(gint, GIOCondition condition, gpointer data) {
    auto& on_ready = *static_cast<std::function<WatchNext(FdState)>*>(data);
    FdState state = FdState::Writable;
    if ((condition & (G_IO_HUP | G_IO_ERR | G_IO_NVAL)) != 0)
        state = FdState::HungUp;
    else if ((condition & G_IO_IN) != 0)
        state = FdState::Readable;
    // No exception may unwind into GLib's C frames; a callback that throws ends its watch.
    try {
        return on_ready(state) == WatchNext::Keep ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    } catch (...) {
        return G_SOURCE_REMOVE;
    }
}

} // namespace

MainLoopFdWatch::MainLoopFdWatch(int fd, std::function<WatchNext(FdState)> on_ready, FdWait wait)
    : source_(g_unix_fd_source_new(fd, wait == FdWait::Readable ? G_IO_IN : G_IO_OUT)),
      on_ready_(std::move(on_ready)) {
    g_source_set_callback(source_, G_SOURCE_FUNC(dispatch), &on_ready_, nullptr);
    g_source_attach(source_, g_main_context_default());
}

MainLoopFdWatch::~MainLoopFdWatch() {
    g_source_destroy(source_);
    g_source_unref(source_);
}

bool MainLoopFdWatch::active() const {
    return !g_source_is_destroyed(source_);
}

} // namespace tovik::pty
