#include "platform/runtime/g_main_context_poster.h"

#include "platform/runtime/task_panic.h"

#include <glib.h>

namespace tovik::runtime {

namespace {

using Boxed = std::function<void()>;

gboolean run_boxed(gpointer data) {
    // No exception may unwind into GLib's C frames.
    run_reporting_panic(*static_cast<Boxed*>(data));
    return G_SOURCE_REMOVE;
}

void free_boxed(gpointer data) {
    delete static_cast<Boxed*>(data);
}

} // namespace

GMainContextPoster::GMainContextPoster() : main_thread_(std::this_thread::get_id()) {}

bool GMainContextPoster::on_main_thread() const {
    return std::this_thread::get_id() == main_thread_;
}

void GMainContextPoster::post(std::function<void()> function) {
    auto* boxed = new Boxed(std::move(function));
    GMainContext* context = g_main_context_default();
    if (on_main_thread()) {
        g_main_context_invoke_full(context, G_PRIORITY_DEFAULT, run_boxed, boxed, free_boxed);
        return;
    }
    // g_main_context_invoke_full would run the function right here, on this thread, whenever
    // nobody owns the context at the moment (before the main loop starts, or after it ends), so
    // other threads attach the same idle source it attaches when the context is busy.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, run_boxed, boxed, free_boxed);
    g_source_attach(source, context);
    g_source_unref(source);
}

} // namespace tovik::runtime
