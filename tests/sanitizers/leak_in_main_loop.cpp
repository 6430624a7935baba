// Leaks (or not, with "clean") a block from our own code a few calls below a GLib main loop
// callback, where the application's own code runs: the leak check must still report it.
#include <glib.h>

#include <cstring>

namespace {

void* volatile last_block = nullptr;

[[gnu::noinline]] void allocate_and_forget(bool leak) {
    char* block = new char[77];
    std::memset(block, 1, 77);
    last_block = block;
    if (!leak)
        delete[] block;
    last_block = nullptr;
}

[[gnu::noinline]] void handle(bool leak) {
    allocate_and_forget(leak);
}

[[gnu::noinline]] void on_turn(bool leak) {
    handle(leak);
}

} // namespace

int main(int argc, char** argv) {
    static bool leak = argc < 2 || std::strcmp(argv[1], "clean") != 0;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_idle_add(
        [](gpointer data) -> gboolean {
            on_turn(leak);
            g_main_loop_quit(static_cast<GMainLoop*>(data));
            return G_SOURCE_REMOVE;
        },
        loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    return 0;
}
