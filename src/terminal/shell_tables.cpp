#include "terminal/shell_tables.h"

#include "common/utf8.h"
#include "platform/process/program_lookup.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tovik::terminal {

namespace {

using nlohmann::json;

json shell_info(std::string_view id, std::string_view name, std::string_view path) {
    return {{"id", id}, {"name", name}, {"path", path}};
}

bool is_valid_utf8(const std::string& text) {
    return decode_utf8_lossy(text) == text;
}

bool same_file(const std::string& a, const std::string& b) {
    std::error_code ignored;
    return std::filesystem::equivalent(a, b, ignored);
}

bool is_existing_file(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

} // namespace

json windows_shells(const EnvLookup& getenv, const std::function<bool(std::string_view)>& exists) {
    std::string root = "C:\\Windows";
    if (auto value = getenv("SystemRoot"); value && is_valid_utf8(*value))
        root = *value;
    json shells = json::array();
    if (const std::string path = root + "\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";
        exists(path))
        shells.push_back(shell_info("powershell", "shell-ps", path));
    for (const char* path : {"C:\\Program Files\\PowerShell\\7\\pwsh.exe",
                             "C:\\Program Files\\PowerShell\\6\\pwsh.exe"}) {
        if (exists(path)) {
            shells.push_back(shell_info("pwsh", "shell-ps7", path));
            break;
        }
    }
    shells.push_back(shell_info("cmd", "shell-cmd", root + "\\System32\\cmd.exe"));
    if (const std::string path = root + "\\System32\\wsl.exe"; exists(path))
        shells.push_back(shell_info("wsl", "shell-wsl", path));
    if (const std::string path = "C:\\Program Files\\Git\\bin\\bash.exe"; exists(path))
        shells.push_back(shell_info("gitbash", "shell-gitbash", path));
    return {{"shells", std::move(shells)}};
}

json linux_shells(const EnvLookup& getenv) {
    const std::string sh = "/bin/sh";
    const std::string search_path = getenv("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
    struct Candidate {
        const char* id;
        std::string path;
    };
    std::vector<Candidate> candidates;
    if (auto login = getenv("SHELL"); login && login->starts_with('/') && is_existing_file(*login))
        candidates.push_back({"login", *login});
    for (const char* name : {"bash", "zsh", "fish", "pwsh"})
        if (auto found = process::find_program(name, search_path))
            candidates.push_back({name, *found});

    // The always-listed sh goes last, unless it is a file already listed: the login shell keeps
    // the head of the list even when it is sh itself, so the first tab runs the user's shell.
    candidates.push_back({"sh", sh});
    json shells = json::array();
    std::vector<std::string> listed;
    for (const Candidate& candidate : candidates) {
        bool seen = false;
        for (const std::string& path : listed)
            seen = seen || same_file(candidate.path, path);
        if (seen)
            continue;
        listed.push_back(candidate.path);
        shells.push_back(
            shell_info(candidate.id, std::string("shell-") + candidate.id, candidate.path));
    }
    return {{"shells", std::move(shells)}};
}

} // namespace tovik::terminal
