#include "terminal/shell_tables.h"

#include "platform/process/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

namespace tovik::terminal {
namespace {

using nlohmann::json;

json info(const char* id, const char* name, const std::string& path) {
    return {{"id", id}, {"name", name}, {"path", path}};
}

EnvLookup env_of(std::map<std::string, std::string, std::less<>> variables) {
    return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
        auto it = variables.find(name);
        if (it == variables.end())
            return std::nullopt;
        return it->second;
    };
}

TEST(WindowsShells, ListsWhatExistsInItsOrder) {
    const std::string ps = "\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";
    const std::string ps7 = "C:\\Program Files\\PowerShell\\7\\pwsh.exe";
    const std::string ps6 = "C:\\Program Files\\PowerShell\\6\\pwsh.exe";
    const std::string git = "C:\\Program Files\\Git\\bin\\bash.exe";
    const struct {
        const char* name;
        std::map<std::string, std::string, std::less<>> env;
        std::set<std::string> existing;
        json shells;
    } rows[] = {
        {"SystemRoot unset: C:\\Windows",
         {},
         {"C:\\Windows" + ps, "C:\\Windows\\System32\\wsl.exe"},
         {info("powershell", "shell-ps", "C:\\Windows" + ps),
          info("cmd", "shell-cmd", "C:\\Windows\\System32\\cmd.exe"),
          info("wsl", "shell-wsl", "C:\\Windows\\System32\\wsl.exe")}},
        {"SystemRoot moves PowerShell, cmd and WSL but not pwsh and Git Bash",
         {{"SystemRoot", "D:\\Win"}},
         {"D:\\Win" + ps, "D:\\Win\\System32\\wsl.exe", ps6, git, "C:\\Windows" + ps},
         {info("powershell", "shell-ps", "D:\\Win" + ps), info("pwsh", "shell-ps7", ps6),
          info("cmd", "shell-cmd", "D:\\Win\\System32\\cmd.exe"),
          info("wsl", "shell-wsl", "D:\\Win\\System32\\wsl.exe"),
          info("gitbash", "shell-gitbash", git)}},
        {"PowerShell 7 and 6: one entry, version 7",
         {},
         {ps7, ps6},
         {info("pwsh", "shell-ps7", ps7),
          info("cmd", "shell-cmd", "C:\\Windows\\System32\\cmd.exe")}},
        {"cmd is listed without its file",
         {},
         {},
         {info("cmd", "shell-cmd", "C:\\Windows\\System32\\cmd.exe")}},
        {"only cmd",
         {{"SystemRoot", "E:\\W"}},
         {"E:\\W\\System32\\cmd.exe"},
         {info("cmd", "shell-cmd", "E:\\W\\System32\\cmd.exe")}},
        {"SystemRoot not valid Unicode",
         {{"SystemRoot", "D:\\\xFF"}},
         {},
         {info("cmd", "shell-cmd", "C:\\Windows\\System32\\cmd.exe")}},
        {"SystemRoot empty is used as it is",
         {{"SystemRoot", ""}},
         {},
         {info("cmd", "shell-cmd", "\\System32\\cmd.exe")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> asked;
        auto exists = [&](std::string_view path) {
            asked.emplace_back(path);
            return row.existing.contains(std::string(path));
        };
        EXPECT_EQ(windows_shells(env_of(row.env), exists), json({{"shells", row.shells}}));
        for (const std::string& path : asked)
            EXPECT_FALSE(path.ends_with("\\cmd.exe")) << "cmd is listed without a test";
    }
}

TEST(LinuxShells, LoginShellFirstShLastAndNoFileTwice) {
    process::testing::TempDir dir;
    namespace fs = std::filesystem;
    const std::string a = dir.path() + "/a", b = dir.path() + "/b", empty = dir.path() + "/empty";
    fs::create_directories(a);
    fs::create_directories(b);
    fs::create_directories(empty);
    const std::string script = "#!/bin/sh\n";
    const std::string bash = dir.write("a/bash", script, 0755);
    const std::string zsh = dir.write("a/zsh", script, 0755);
    const std::string fish = dir.write("a/fish", script, 0755);
    const std::string pwsh = dir.write("b/pwsh", script, 0755);
    dir.write("b/bash", script, 0755);                   // shadowed by a/bash
    dir.write("b/zsh", script, 0644);                    // not executable: skipped
    fs::create_symlink(zsh, dir.path() + "/login-zsh");  // zsh again, through a link
    fs::create_symlink("/bin/sh", dir.path() + "/a-sh"); // sh, through a link
    const std::string sh_link = dir.path() + "/a-sh";
    const std::string login_zsh = dir.path() + "/login-zsh";
    const json sh = info("sh", "shell-sh", "/bin/sh");
    const struct {
        const char* name;
        std::map<std::string, std::string, std::less<>> env;
        json shells;
    } rows[] = {
        {"all found, login shell is zsh through a link",
         {{"PATH", a + ":" + b}, {"SHELL", login_zsh}},
         {info("login", "shell-login", login_zsh), info("bash", "shell-bash", bash),
          info("fish", "shell-fish", fish), info("pwsh", "shell-pwsh", pwsh), sh}},
        {"no login shell",
         {{"PATH", b + ":" + a}},
         {info("bash", "shell-bash", b + "/bash"), info("zsh", "shell-zsh", zsh),
          info("fish", "shell-fish", fish), info("pwsh", "shell-pwsh", pwsh), sh}},
        {"nothing found: sh alone", {{"PATH", empty}}, {sh}},
        {"no PATH at all still lists sh", {{"PATH", ""}}, {sh}},
        {"a relative SHELL is not a login shell", {{"PATH", empty}, {"SHELL", "a/bash"}}, {sh}},
        {"a missing SHELL is not a login shell", {{"PATH", empty}, {"SHELL", a + "/nope"}}, {sh}},
        {"a directory as SHELL is not a login shell", {{"PATH", empty}, {"SHELL", a}}, {sh}},
        {"a login shell that is sh keeps the head of the list, and sh is not listed again",
         {{"PATH", empty}, {"SHELL", sh_link}},
         {info("login", "shell-login", sh_link)}},
        {"SHELL=/bin/sh comes before bash",
         {{"PATH", a}, {"SHELL", "/bin/sh"}},
         {info("login", "shell-login", "/bin/sh"), info("bash", "shell-bash", bash),
          info("zsh", "shell-zsh", zsh), info("fish", "shell-fish", fish)}},
        {"the login shell",
         {{"PATH", empty}, {"SHELL", bash}},
         {info("login", "shell-login", bash), sh}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(linux_shells(env_of(row.env)), json({{"shells", row.shells}}));
    }
}

} // namespace
} // namespace tovik::terminal
