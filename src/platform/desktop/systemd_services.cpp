#include "platform/desktop/systemd_services.h"

#include "platform/runtime/cancel_after.h"

#include <gio/gio.h>

#include <chrono>
#include <map>
#include <memory>

namespace tovik::desktop {

namespace {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct VariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using Connection = std::unique_ptr<GDBusConnection, ObjectUnref>;
using Variant = std::unique_ptr<GVariant, VariantUnref>;

Connection connect(const std::optional<std::string>& bus_address, int timeout_ms) {
    GError* error = nullptr;
    std::string address;
    if (bus_address) {
        address = *bus_address;
    } else {
        gchar* found = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
        if (found == nullptr) {
            g_clear_error(&error);
            return nullptr;
        }
        address = found;
        g_free(found);
    }
    // A connection of our own, not the shared singleton: that one ends the program when the bus
    // goes away.
    std::unique_ptr<GCancellable, ObjectUnref> cancellable(g_cancellable_new());
    GDBusConnection* connection = nullptr;
    {
        // A bus whose daemon is stopped or stuck takes the connection into its backlog and never
        // answers the handshake, which has no time-out of its own.
        runtime::CancelAfter deadline(cancellable.get(), std::chrono::milliseconds(timeout_ms));
        connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, cancellable.get(), &error);
    }
    if (connection == nullptr) {
        g_clear_error(&error);
        return nullptr;
    }
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    return Connection(connection);
}

Variant call_manager(GDBusConnection* connection, const char* method, const char* reply_type,
                     int timeout_ms) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
        "org.freedesktop.systemd1.Manager", method, nullptr, G_VARIANT_TYPE(reply_type),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms, nullptr, &error);
    g_clear_error(&error);
    return Variant(reply);
}

bool is_service(const std::string& name) {
    return name.size() > 8 && name.ends_with(".service");
}

} // namespace

std::vector<ServiceUnit> list_services(const std::optional<std::string>& bus_address,
                                       int timeout_ms) {
    Connection connection = connect(bus_address, timeout_ms);
    if (!connection)
        return {};
    Variant units = call_manager(connection.get(), "ListUnits", "(a(ssssssouso))", timeout_ms);
    if (!units)
        return {};
    std::map<std::string, ServiceUnit> found;
    {
        GVariantIter* iter = nullptr;
        g_variant_get(units.get(), "(a(ssssssouso))", &iter);
        const gchar *name, *description, *load, *active, *sub, *following, *job_type;
        const gchar *unit_path, *job_path;
        guint32 job_id = 0;
        while (g_variant_iter_next(iter, "(&s&s&s&s&s&s&ou&s&o)", &name, &description, &load,
                                   &active, &sub, &following, &unit_path, &job_id, &job_type,
                                   &job_path)) {
            // A unit that is only named (a dependency of another) has no file: no service.
            if (!is_service(name) || std::string_view(load) == "not-found")
                continue;
            found[name] = ServiceUnit{name, description, active, sub, {}};
        }
        g_variant_iter_free(iter);
    }
    if (Variant files = call_manager(connection.get(), "ListUnitFiles", "(a(ss))", timeout_ms)) {
        GVariantIter* iter = nullptr;
        g_variant_get(files.get(), "(a(ss))", &iter);
        const gchar *path, *state;
        while (g_variant_iter_next(iter, "(&s&s)", &path, &state)) {
            std::string name = path;
            if (auto slash = name.rfind('/'); slash != std::string::npos)
                name.erase(0, slash + 1);
            // A template ("getty@.service") is not a service until it has an instance.
            if (!is_service(name) || name.find("@.") != std::string::npos)
                continue;
            auto& unit = found[name];
            if (unit.name.empty()) {
                unit.name = name;
                unit.active_state = "inactive";
                unit.sub_state = "dead";
            }
            unit.file_state = state;
        }
        g_variant_iter_free(iter);
    }
    std::vector<ServiceUnit> list;
    for (auto& [name, unit] : found)
        list.push_back(std::move(unit));
    return list;
}

} // namespace tovik::desktop
