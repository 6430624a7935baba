// What to start on a pseudo terminal.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tovik::pty {

struct PtyCommand {
    // A name without "/" is looked up on the PATH of `environment` only, never in the working
    // directory; one with "/" is used as given (a relative one from the working directory).
    std::string program;
    // argv[1..]; argv[0] is `program` as written.
    std::vector<std::string> args;
    // The child's whole environment, as "KEY=VALUE" entries.
    std::vector<std::string> environment;
    // Where the child starts; none keeps ours.
    std::optional<std::string> working_directory;
};

// The program and its arguments as one line, each quoted when it holds blanks or quotes, the way
// error texts name what failed to start.
std::string command_line_text(const PtyCommand& command);

} // namespace tovik::pty
