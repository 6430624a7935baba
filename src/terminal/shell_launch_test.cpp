#include "terminal/shell_launch.h"

#include <gtest/gtest.h>

namespace tovik::terminal {
namespace {

TEST(ShellLaunch, WindowsShellNamesGetTheirArgumentByHowTheyEnd) {
    const struct {
        const char* shell;
        std::vector<std::string> args;
    } rows[] = {
        {"powershell.exe", {"-NoLogo"}},
        {"C:\\WINDOWS\\System32\\WindowsPowerShell\\v1.0\\POWERSHELL.EXE", {"-NoLogo"}},
        {"C:\\Program Files\\PowerShell\\7\\pwsh.exe", {"-NoLogo"}},
        {"notpwsh.exe", {"-NoLogo"}},
        {"CMD.exe", {"/k"}},
        {"C:\\Windows\\System32\\cmd.exe", {"/k"}},
        {"C:\\Program Files\\Git\\bin\\bash.exe", {}},
        {"C:\\Windows\\System32\\wsl.exe", {}},
        {"/usr/bin/pwsh", {}},
        {"cmd.exe ", {}},
        {"/bin/sh", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shell);
        EXPECT_EQ(shell_arguments(row.shell), row.args);
    }
}

TEST(ShellLaunch, TheEnvironmentKeepsOursAndSetsTheTerminalVariables) {
    const char* ours[] = {"TERM=dumb", "HOME=/h", "PATH=/a:/b",      "HOME=/second",
                          "NOEQUALS",  "EMPTY=",  "COLORTERM=24bit", nullptr};
    EXPECT_EQ(session_environment(ours),
              (std::vector<std::string>{"COLORTERM=truecolor", "EMPTY=", "HOME=/h", "PATH=/a:/b",
                                        "TERM=xterm-256color", "TERM_PROGRAM=TovikTerminal"}));
}

} // namespace
} // namespace tovik::terminal
