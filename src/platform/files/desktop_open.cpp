#include "platform/files/desktop_open.h"

#include "platform/files/file_metadata.h"
#include "platform/process/spawn.h"

namespace tovik::files {

Result<void> open_with_desktop(const std::string& path) {
    TRY_VOID(check_path(path));
    process::SpawnOptions options;
    options.program = "xdg-open";
    options.args = {path.starts_with('-') ? "./" + path : path};
    options.stdin_mode = process::StdinMode::Null;
    options.output = process::OutputMode::Null;
    TRY_ASSIGN(process::ChildProcess child, process::spawn(options));
    child.detach();
    return Ok{};
}

} // namespace tovik::files
