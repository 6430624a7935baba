#include "system_monitor/own_helpers.h"

#include "platform/sysinfo/bounded_read.h"
#include "platform/sysinfo/processes.h"
#include "remote/helper_request.h"

#include <filesystem>

namespace tovik::system_monitor {

namespace {

namespace fs = std::filesystem;

std::string file_name(std::string_view path) {
    return fs::path(path).filename().string();
}

// The program a process runs: its executable, or the name it was started under where the
// executable may not be read.
std::optional<std::string> program_of(const ProgramFacts& facts) {
    // A program replaced by a package upgrade while it runs is still that program.
    if (facts.exe)
        return sysinfo::executable_path(*facts.exe);
    if (!facts.cmd.empty() && !facts.cmd.front().empty())
        return facts.cmd.front();
    return std::nullopt;
}

bool in_folder(std::string_view path, std::string_view folder) {
    const fs::path program(path);
    return program.is_absolute() && program.has_filename() &&
           program.parent_path().lexically_normal() == fs::path(folder).lexically_normal();
}

// The chain of parents as /proc shows it now; a process reparented since it was started (its
// parent ended) is no longer ours.
bool descends_from(const sysinfo::SystemRoots& roots, std::uint32_t pid, std::uint32_t own) {
    // Longer than any real family: a chain that does not end was read while it changed.
    for (int step = 0; step < 4096; ++step) {
        const auto stat = sysinfo::read_process_stat(roots, pid);
        if (!stat || !stat->ppid)
            return false;
        if (*stat->ppid == own)
            return true;
        pid = *stat->ppid;
    }
    return false;
}

} // namespace

std::string_view webkit_helper_folder() {
    return TOVIK_WEBKIT_HELPER_DIR;
}

bool is_helper_program(const ProgramFacts& facts, std::string_view webkit_folder) {
    const auto program = program_of(facts);
    if (!program)
        return false;
    const std::string name = file_name(*program);
    const auto& cmd = facts.cmd;
    if (in_folder(*program, webkit_folder) || name == remote::helper_file_name)
        return true;
    // pkexec is given the helper's path and nothing else, and becomes the helper in place.
    if (name == "pkexec")
        return cmd.size() == 2 && file_name(cmd[1]) == remote::helper_file_name;
    // WebKit's sandbox: bwrap takes its options from a descriptor and runs a WebKit program or
    // the D-Bus proxy, which takes its own options from a descriptor too. The same tools started
    // by the user look otherwise.
    if (name == "bwrap")
        return cmd.size() >= 4 && cmd[1] == "--args" &&
               (in_folder(cmd[3], webkit_folder) || file_name(cmd[3]) == "xdg-dbus-proxy");
    if (name == "xdg-dbus-proxy")
        return cmd.size() == 2 && cmd[1].starts_with("--args=");
    return false;
}

bool is_own_helper(const sysinfo::SystemRoots& roots, const sysinfo::HeldProcess& process,
                   std::uint32_t own) {
    const std::uint32_t pid = process.pid();
    if (pid == own)
        return false;
    const ProgramFacts facts{sysinfo::read_link(roots.proc + "/" + std::to_string(pid) + "/exe"),
                             sysinfo::read_command_line(roots, pid)};
    // The program first: nearly no process runs a helper program, and the descent reads a file
    // for each ancestor.
    const bool helper =
        is_helper_program(facts, webkit_helper_folder()) && descends_from(roots, pid, own);
    // The facts were read by pid: they are the held process's only while it still has that pid.
    return helper && process.still_listed(roots);
}

} // namespace tovik::system_monitor
