// The processes this application starts for itself rather than for the user: WebKit's web,
// network and GPU processes with the sandbox wrappers WebKit may put around them, and pkexec
// with the remote-desktop helper it becomes. The page that lists processes runs in one of them:
// ending or renicing them from there takes down a window, or an administrator's task halfway.
// The programs the user starts from the page are children of ours too, so a helper is told by
// the program it runs, not by whose child it is.
#pragma once

#include "platform/sysinfo/process_control.h"
#include "platform/sysinfo/system_roots.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::system_monitor {

struct ProgramFacts {
    // What /proc/<pid>/exe names; nothing where it may not be read (a set-user-ID program, or a
    // process of another user when we are not the administrator).
    std::optional<std::string> exe;
    std::vector<std::string> cmd;
};

// The folder of WebKit's helper programs on this machine.
std::string_view webkit_helper_folder();

// Whether a process with these facts runs one of the application's helper programs; where it
// descends from is not looked at.
bool is_helper_program(const ProgramFacts& facts, std::string_view webkit_folder);

// Whether `process` is a helper of the application whose process is `own`: one of its
// descendants now, running a helper program now. The application itself is not counted here.
bool is_own_helper(const sysinfo::SystemRoots& roots, const sysinfo::HeldProcess& process,
                   std::uint32_t own);

} // namespace tovik::system_monitor
