// What to start and how its standard streams are wired.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tovik::process {

enum class StdinMode {
    Inherit, // the child reads our standard input
    Null,    // the child reads /dev/null
    Data,    // the child reads `SpawnOptions::stdin_data`, then end of file
};

enum class OutputMode {
    Inherit,           // stdout and stderr are ours
    Null,              // both go to /dev/null
    Capture,           // both go into one pipe, read through ChildProcess::output_fd()
    CaptureStdoutOnly, // stdout goes into the pipe, stderr to /dev/null
};

struct SpawnOptions {
    // A name without "/" is looked up on PATH (never in the current directory); one with "/" is
    // used as given, and a relative one is taken from `working_directory` when that is set.
    std::string program;
    // argv[1..]; argv[0] is `program` as written.
    std::vector<std::string> args;
    std::optional<std::string> working_directory;
    // A full replacement environment of "KEY=VALUE" entries; absent means ours. When it holds
    // PATH, that PATH is the one `program` is looked up on.
    std::optional<std::vector<std::string>> environment;
    StdinMode stdin_mode = StdinMode::Inherit;
    // For StdinMode::Data: at most max_stdin_data bytes. They are in the pipe before the child
    // starts, so nothing has to be written to it later, and a child that exits without reading
    // them cannot make us block or take SIGPIPE.
    std::string stdin_data;
    OutputMode output = OutputMode::Inherit;
    // The child leads a new session (setsid), so it has no controlling terminal and no signal
    // meant for our session or process group reaches it.
    bool new_session = false;
};

// What StdinMode::Data accepts: the size every pipe holds without a reader.
inline constexpr std::size_t max_stdin_data = 4096;

} // namespace tovik::process
