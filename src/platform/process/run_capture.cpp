#include "platform/process/run_capture.h"

#include "common/utf8.h"
#include "platform/process/spawn.h"

#include <cerrno>
#include <unistd.h>

namespace tovik::process {

namespace {

Result<std::string> read_to_end(int fd) {
    std::string data;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            data.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0) {
            return data;
        } else if (errno != EINTR) {
            return Error::os(errno, "read output");
        }
    }
}

Result<CaptureResult> capture(SpawnOptions options) {
    TRY_ASSIGN(ChildProcess child, spawn(options));
    UniqueFd output = child.take_output();
    auto data = read_to_end(output.get());
    // Closed before waiting: should reading have failed, a child still writing gets EPIPE instead
    // of blocking on a full pipe while we wait for it.
    output.reset();
    TRY_ASSIGN(const ExitStatus status, child.wait());
    if (!data)
        return std::move(data).error();
    return CaptureResult{status, std::move(data).value()};
}

} // namespace

Result<CaptureResult> run_capture(const std::string& program, const std::vector<std::string>& args,
                                  const RunOptions& options) {
    SpawnOptions spawn_options;
    spawn_options.program = program;
    spawn_options.args = args;
    spawn_options.working_directory = options.working_directory;
    spawn_options.environment = options.environment;
    spawn_options.stdin_mode = options.stdin_mode;
    spawn_options.output = OutputMode::Capture;
    return capture(std::move(spawn_options));
}

Result<std::string> run_capture_stdout(const std::string& program,
                                       const std::vector<std::string>& args,
                                       const std::optional<std::vector<std::string>>& environment) {
    SpawnOptions options;
    options.program = program;
    options.args = args;
    options.environment = environment;
    options.stdin_mode = StdinMode::Null;
    options.output = OutputMode::CaptureStdoutOnly;
    TRY_ASSIGN(CaptureResult result, capture(std::move(options)));
    return std::move(result.output);
}

std::string run_capture_text(const std::string& program, const std::vector<std::string>& args) {
    return run_capture_text(program, args, std::nullopt);
}

std::string run_capture_text(const std::string& program, const std::vector<std::string>& args,
                             const std::optional<std::vector<std::string>>& environment) {
    auto output = run_capture_stdout(program, args, environment);
    if (!output)
        return {};
    return decode_utf8_lossy(*output);
}

} // namespace tovik::process
