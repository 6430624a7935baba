// Running a program to completion and keeping what it printed.
#pragma once

#include "common/result.h"
#include "platform/process/exit_status.h"
#include "platform/process/spawn_options.h"

#include <optional>
#include <string>
#include <vector>

namespace tovik::process {

struct RunOptions {
    std::optional<std::string> working_directory;
    std::optional<std::vector<std::string>> environment;
    StdinMode stdin_mode = StdinMode::Null;
};

struct CaptureResult {
    ExitStatus status;
    std::string output; // stdout and stderr interleaved as written, as raw bytes
};

// Runs `program` with `args` and reads its combined output while it runs, so any amount of
// output is fine. Fails only when the program cannot be started or waited for; a nonzero exit
// is a status, not an error. A grandchild that keeps the output open delays the end until it
// closes it.
Result<CaptureResult> run_capture(const std::string& program, const std::vector<std::string>& args,
                                  const RunOptions& options = {});

// The standard output of `program` as raw bytes, whatever its exit status. Its stdin is
// /dev/null and its stderr goes to /dev/null. Fails only when it cannot be started or waited for,
// with the system's error text. `environment`, when given, replaces ours.
Result<std::string>
run_capture_stdout(const std::string& program, const std::vector<std::string>& args,
                   const std::optional<std::vector<std::string>>& environment = std::nullopt);

// The standard output of `program` as text (ill-formed UTF-8 replaced), whatever its exit status;
// empty when it cannot be started. Its stderr goes to /dev/null and its stdin is /dev/null.
std::string run_capture_text(const std::string& program, const std::vector<std::string>& args);
// The same with `environment` replacing ours (its PATH is where `program` is looked up).
std::string run_capture_text(const std::string& program, const std::vector<std::string>& args,
                             const std::optional<std::vector<std::string>>& environment);

} // namespace tovik::process
