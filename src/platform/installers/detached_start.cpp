/*
 * Both functions spawn a child and detach it at once, so success means that the child was started,
 * not that the program did its work; how it ends is not reported here.
 */
#include "platform/installers/detached_start.h"

#include "platform/process/spawn.h"

namespace tovik::platform {

Result<void> open_with_desktop(const std::string& path) {
    process::SpawnOptions options;
    options.program = "xdg-open";
    options.args = {path};
    options.output = process::OutputMode::Null;
    TRY_ASSIGN(auto child, process::spawn(options));
    child.detach();
    return Ok{};
}

Result<void> start_program(const std::string& program, const std::vector<std::string>& args) {
    process::SpawnOptions options;
    options.program = program;
    options.args = args;
    TRY_ASSIGN(auto child, process::spawn(options));
    child.detach();
    return Ok{};
}

} // namespace tovik::platform
