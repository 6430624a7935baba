/*
 * Runs a private dbus-daemon and, unless the outcome is "none", a python3-dbusmock process on it.
 * The constructor goes through stages that each need the one before: the bus socket must exist
 * before the mock can connect, and the mock must own its bus name before ok_ turns true. A stage
 * that fails returns early with ok_ still false, so ok() has to be checked before anything else is
 * used. The mock is handed a log path in the scratch folder, and calls() reads that file back.
 */
#include "platform/installers/testing/packagekit_mock.h"

#include "platform/process/run_capture.h"
#include "platform/process/spawn.h"

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <thread>

namespace tovik::platform::testing {

namespace {

// The steady clock keeps a change of the system time from stretching or cutting the wait. The
// deadline is looked at only between calls, so a slow `ready` can overrun the 30 seconds.
template <class Ready> bool wait_until(Ready ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ready())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

} // namespace

PackageKitMock::PackageKitMock(const std::string& outcome) {
    const std::string socket = dir_.path() + "/system_bus_socket";
    address_ = "unix:path=" + socket;
    const std::vector<std::string> environment{"PATH=/usr/bin:/bin", "LC_ALL=C",
                                               "HOME=" + dir_.path(),
                                               "DBUS_SYSTEM_BUS_ADDRESS=" + address_};
    process::SpawnOptions bus;
    bus.program = "dbus-daemon";
    bus.args = {"--session", "--nofork", "--nopidfile", "--address=" + address_};
    bus.environment = environment;
    bus.stdin_mode = process::StdinMode::Null;
    bus.output = process::OutputMode::Null;
    auto started_bus = process::spawn(bus);
    if (!started_bus)
        return;
    bus_ = std::move(*started_bus);
    if (!wait_until([&] { return std::filesystem::exists(socket); }))
        return;
    if (outcome == "none") {
        ok_ = true;
        return;
    }

    process::SpawnOptions daemon;
    daemon.program = "/usr/bin/python3";
    daemon.args = {"-m",
                   "dbusmock",
                   "--system",
                   "--template",
                   TOVIK_PACKAGEKIT_TEMPLATE,
                   "--parameters",
                   nlohmann::json{{"log", dir_.path() + "/calls"}, {"outcome", outcome}}.dump()};
    daemon.environment = environment;
    daemon.stdin_mode = process::StdinMode::Null;
    daemon.output = process::OutputMode::Null;
    auto started_daemon = process::spawn(daemon);
    if (!started_daemon)
        return;
    daemon_ = std::move(*started_daemon);
    process::RunOptions options;
    options.environment = environment;
    // The bus itself answers NameHasOwner, so asking does not start a service. gdbus prints the
    // reply as "(true,)", hence the search for the word.
    ok_ = wait_until([&] {
        auto owned = process::run_capture(
            "gdbus",
            {"call", "--address", address_, "--dest", "org.freedesktop.DBus", "--object-path",
             "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
             "org.freedesktop.PackageKit"},
            options);
        return owned && owned->output.find("true") != std::string::npos;
    });
}

PackageKitMock::~PackageKitMock() {
    // The mock is stopped before the bus it is connected to. Both are waited for here, ahead of
    // dir_, whose destructor removes their folder after this body.
    for (auto* child : {&daemon_, &bus_}) {
        if (child->pid() > 0 && child->send_signal(SIGTERM))
            (void)child->wait();
    }
}

std::string PackageKitMock::calls() const {
    return read_file(dir_.path() + "/calls");
}

} // namespace tovik::platform::testing
