// What a standard tool (find, stat, cat) prints about a scratch tree, for comparing the file
// manager's figures with it. The shell line runs with an environment of its own, so that no
// inherited locale or PATH changes how the tools print.
#pragma once

#include "platform/process/run_capture.h"

#include <string>

namespace tovik::file_manager::testing {

inline std::string tool_output(const std::string& shell_line) {
    auto out = process::run_capture_stdout(
        "/bin/sh", {"-c", shell_line}, std::vector<std::string>{"PATH=/usr/bin:/bin", "LC_ALL=C"});
    return out ? *out : std::string();
}

} // namespace tovik::file_manager::testing
