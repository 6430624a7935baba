// The remote-desktop helper: the small program that pkexec runs as the administrator to start the
// engine's elevated switches. It reads its request from standard input (never its command line,
// which pkexec logs), finds the engine beside its own executable, and starts it directly. It says
// nothing about the password, not even on failure.
#include "platform/process/spawn.h"
#include "remote/engine_locator.h"
#include "remote/helper_request.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// One byte more than any request, so an oversized one is seen as such.
std::string read_request() {
    std::string input;
    char buffer[512];
    std::size_t got;
    while (input.size() <= tovik::process::max_stdin_data &&
           (got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
        input.append(buffer, got);
    return input;
}

int fail(const char* why) {
    std::fprintf(stderr, "%s: %s\n", tovik::remote::helper_file_name.data(), why);
    return 1;
}

} // namespace

int main() {
    using namespace tovik;
    const auto request = remote::decode_helper_request(read_request());
    if (!request)
        return fail("bad request");

    // Only the engine folder beside us is searched: pkexec clears the environment, and a program
    // running as the administrator must not take its install roots from the caller either.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return fail("cannot tell where it is installed");
    const auto engine = remote::find_engine_beside(self.string());
    if (!engine)
        return fail("engine not installed");

    process::SpawnOptions options;
    options.program = *engine;
    options.args = request->engine_arguments();
    options.stdin_mode = process::StdinMode::Null;
    options.output = process::OutputMode::Null;
    // The service install outlives us: pkexec gives us a parent-death signal and the caller does
    // not wait, so the engine gets a session of its own and is left to run.
    const bool service = request->task == remote::ElevatedTask::InstallService;
    options.new_session = service;
    auto child = process::spawn(options);
    if (!child)
        return fail(child.error().text().c_str());
    if (service) {
        child->detach();
        return 0;
    }
    auto status = child->wait();
    return status && status->success() ? 0 : 1;
}
