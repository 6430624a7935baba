#include "platform/elevation/elevated_run.h"

#include "platform/process/spawn.h"

#include <array>
#include <string_view>

extern char** environ;

namespace tovik::elevation {

namespace {

constexpr std::array<std::string_view, 5> pkexec_variables = {
    "PATH", "LANG", "DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS"};

std::vector<std::string> our_environment() {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

} // namespace

std::vector<std::string> pkexec_environment(const std::vector<std::string>& from) {
    std::vector<std::string> kept;
    for (const std::string_view name : pkexec_variables) {
        for (const std::string& entry : from) {
            if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
                entry[name.size()] == '=') {
                kept.push_back(entry);
                break;
            }
        }
    }
    return kept;
}

Result<void> run_elevated(const ElevatedRun& run) {
    process::SpawnOptions options;
    options.program = "pkexec";
    options.args = {run.program};
    options.environment =
        pkexec_environment(run.environment ? *run.environment : our_environment());
    options.stdin_mode = process::StdinMode::Data;
    options.stdin_data = run.input;
    // Like a program started without a console: what pkexec or the program print goes nowhere.
    options.output = process::OutputMode::Null;
    TRY_ASSIGN(process::ChildProcess child, process::spawn(options));
    TRY_VOID(child.wait());
    return Ok{};
}

} // namespace tovik::elevation
