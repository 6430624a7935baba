// A Secret Service that has stalled, for the tests of a credential store that never answers: it
// owns org.freedesktop.secrets on the session bus of its environment, prints "ready" once it
// does, and swallows every call made to it, so that callers wait for replies that never come.
#include <gio/gio.h>

#include <cstdio>

namespace {

GDBusMessage* swallow_calls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        g_object_unref(message);
        return nullptr;
    }
    return message;
}

void on_name_acquired(GDBusConnection*, const gchar*, gpointer) {
    std::printf("ready\n");
    std::fflush(stdout);
}

void on_name_lost(GDBusConnection*, const gchar*, gpointer loop) {
    std::printf("name lost\n");
    std::fflush(stdout);
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
}

} // namespace

int main() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        std::printf("no bus: %s\n", error->message);
        g_error_free(error);
        return 1;
    }
    g_dbus_connection_add_filter(bus, swallow_calls, nullptr, nullptr);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_bus_own_name_on_connection(bus, "org.freedesktop.secrets", G_BUS_NAME_OWNER_FLAGS_NONE,
                                 on_name_acquired, on_name_lost, loop, nullptr);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    g_object_unref(bus);
    return 1;
}
