#include "terminal/shell_launch.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <pwd.h>
#include <unistd.h>

namespace tovik::terminal {

namespace {

bool is_directory(const std::string& path) {
    std::error_code ignored;
    // The system would read the path only up to a NUL and find some other directory.
    return !path.empty() && path.find('\0') == std::string::npos &&
           std::filesystem::is_directory(path, ignored);
}

bool is_existing_file(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

std::optional<std::string> passwd_home() {
    passwd entry;
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr)
        return std::nullopt;
    return std::string(found->pw_dir);
}

// ASCII lower-casing is enough here: no other character lower-cases to a letter of the suffixes.
bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size())
        return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(), [](char a, char b) {
        auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        return lower(a) == lower(b);
    });
}

} // namespace

pty::PtySize spawn_size(std::optional<std::uint16_t> cols, std::optional<std::uint16_t> rows) {
    return resize_size(cols.value_or(100), rows.value_or(30));
}

pty::PtySize resize_size(std::uint16_t cols, std::uint16_t rows) {
    return pty::PtySize{std::max<std::uint16_t>(rows, 2), std::max<std::uint16_t>(cols, 10)};
}

std::string choose_shell(const std::optional<std::string>& requested, const EnvLookup& env) {
    if (requested && !requested->empty())
        return *requested;
    if (auto login = env("SHELL"); login && login->starts_with('/') && is_existing_file(*login))
        return *login;
    return "/bin/sh";
}

std::vector<std::string> shell_arguments(std::string_view shell) {
    if (ends_with_ignoring_case(shell, "powershell.exe") ||
        ends_with_ignoring_case(shell, "pwsh.exe"))
        return {"-NoLogo"};
    if (ends_with_ignoring_case(shell, "cmd.exe"))
        return {"/k"};
    return {};
}

std::optional<std::string> choose_working_directory(const std::optional<std::string>& cwd,
                                                    const EnvLookup& env) {
    if (cwd && is_directory(*cwd))
        return cwd;
    for (const char* name : {"USERPROFILE", "HOME"})
        if (auto value = env(name); value && is_directory(*value))
            return value;
    if (auto home = passwd_home(); home && is_directory(*home))
        return home;
    return std::nullopt;
}

std::vector<std::string> session_environment(const char* const* ours) {
    std::map<std::string, std::string> variables;
    for (const char* const* entry = ours; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos || equals == 0)
            continue;
        // The first of two entries of one name wins, as it does for getenv.
        variables.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    variables["TERM"] = "xterm-256color";
    variables["COLORTERM"] = "truecolor";
    variables["TERM_PROGRAM"] = "TovikTerminal";
    std::vector<std::string> entries;
    entries.reserve(variables.size());
    for (const auto& [name, value] : variables)
        entries.push_back(name + "=" + value);
    return entries;
}

} // namespace tovik::terminal
