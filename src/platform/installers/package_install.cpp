#include "platform/installers/package_install.h"

#include "platform/process/spawn.h"

namespace tovik::platform {

std::vector<std::string> pkcon_install_args(const std::string& path) {
    return {"--noninteractive", "--allow-untrusted", "install-local", path};
}

Result<process::ExitStatus> install_local_package(const std::string& path) {
    process::SpawnOptions options;
    options.program = "pkcon";
    options.args = pkcon_install_args(path);
    TRY_ASSIGN(auto child, process::spawn(options));
    return child.wait();
}

std::int64_t shell_exit_code(const process::ExitStatus& status) {
    if (status.kind == process::ExitKind::Killed)
        return 128 + status.code;
    // The code as a signed 32-bit number, widened with its sign.
    return static_cast<std::int32_t>(status.code);
}

} // namespace tovik::platform
