// Starting sessions: ids, start failures, sizes, directories, environment and the shell chosen,
// against real shells in real ptys.
#include "platform/process/testing/temp_dir.h"
#include "terminal/testing/env_override.h"
#include "terminal/testing/terminal_fixture.h"

#include <filesystem>
#include <pwd.h>
#include <unistd.h>

namespace tovik::terminal {
namespace {

using testing::EnvOverride;
using testing::TerminalFixture;
using TempDir = process::testing::TempDir;

using PtySpawn = TerminalFixture;

// An id is used up only by a spawn that succeeds, and a kill never frees one. Traced through: 1 is
// issued, the failed spawn leaves the counter alone, 2 follows, 1 is killed, and the next is 3
// rather than 1 again. Sessions 2 and 3 are then the two left in the table.
TEST_F(PtySpawn, IdsStartAtOneAndAFailedSpawnTakesNone) {
    TempDir home;
    EnvOverride env;
    // The request below names no directory, so the start falls back to USERPROFILE. Pinning it
    // makes the path in the expected error text predictable.
    env.set("USERPROFILE", home.path());
    EXPECT_EQ(spawn_sh(), 1u);

    auto failed = pty_spawn(sessions, caller, events, SpawnRequest{.shell = "tovik-no-such-shell"});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().text(), "failed to start \"tovik-no-such-shell\" in \"" + home.path() +
                                         "\": No such file or directory (os error 2)");

    EXPECT_EQ(spawn_sh(), 2u);
    ASSERT_TRUE(pty_kill(sessions, caller, 1).ok());
    EXPECT_EQ(spawn_sh(), 3u);
    // The shell that cannot start is not left behind as a session either.
    EXPECT_EQ(sessions.lock().value()->sessions.size(), 2u);
}

// The explicit length of 10 counts seven characters of path, the NUL and two more. Without it
// std::string would stop at the NUL and the request would hold a plain, valid "/bin/sh".
TEST_F(PtySpawn, AShellPathWithANulIsAnInvalidArgument) {
    // Cut at the NUL it would start /bin/sh and answer as if the whole text had been used.
    auto result =
        pty_spawn(sessions, caller, events, SpawnRequest{.shell = std::string("/bin/sh\0-x", 10)});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text(), "Invalid argument (os error 22)");
    // This has to come before the next spawn, which adds a session of its own.
    EXPECT_TRUE(sessions.lock().value()->sessions.empty());
    EXPECT_EQ(spawn_sh(), 1u); // and it took no id
}

// An absent value becomes 100 columns or 30 rows, and a given one is raised to at least 10 columns
// and 2 rows. `stty size` prints rows first, so 132 columns by 43 rows reads "43 132".
TEST_F(PtySpawn, TheTerminalHasTheSizeAskedForWithinItsLimits) {
    const struct {
        const char* name;
        std::optional<std::uint16_t> cols, rows;
        const char* stty_size;
    } rows[] = {
        {"cols 0", 0, std::nullopt, "30 10"},           {"rows 1", std::nullopt, 1, "2 100"},
        {"none", std::nullopt, std::nullopt, "30 100"}, {"both", 132, 43, "43 132"},
        {"largest", 65535, 65535, "65535 65535"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::uint32_t id =
            spawn(SpawnRequest{.shell = "/bin/sh", .cols = row.cols, .rows = row.rows});
        // The terminal also echoes the typed line, but that copy still contains "$(stty size)".
        // Only the command's real output can match the expected text.
        EXPECT_TRUE(type_and_wait(id, "echo \"S:$(stty size):E\"",
                                  std::string("S:") + row.stty_size + ":E"))
            << events->text_of(id);
    }
}

// A size below the limits is raised, not refused, and each dimension on its own: 9 by 3 keeps its
// 3 rows and gets 10 columns. All rows resize the same session, so each expected size differs from
// the one before it.
TEST_F(PtySpawn, ResizeTakesEffectWithinTheSameLimits) {
    const std::uint32_t id = spawn_sh();
    const struct {
        std::uint16_t cols, rows;
        const char* stty_size;
    } rows[] = {{120, 40, "40 120"}, {0, 0, "2 10"}, {9, 3, "3 10"}, {80, 24, "24 80"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stty_size);
        ASSERT_TRUE(pty_resize(sessions, caller, id, row.cols, row.rows).ok());
        EXPECT_TRUE(type_and_wait(id, "echo \"S:$(stty size):E\"",
                                  std::string("S:") + row.stty_size + ":E"));
    }
    // A killed session has left the table, hence this text. One that ended by itself stays
    // registered and answers with the system's input/output error instead.
    ASSERT_TRUE(pty_kill(sessions, caller, id).ok());
    auto gone = pty_resize(sessions, caller, id, 80, 24);
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().text(), "no such terminal");
}

// The passwd entry's home when it is a directory, else where the tests run.
std::string last_resort_directory() {
    passwd* entry = ::getpwuid(::getuid());
    std::error_code ignored;
    // The error_code overload returns false for a path that cannot be examined, where the other
    // would throw. The path is made canonical because the caller compares it with the output of
    // `pwd -P`, which has symbolic links resolved.
    if (entry != nullptr && std::filesystem::is_directory(entry->pw_dir, ignored))
        return std::filesystem::canonical(entry->pw_dir).string();
    return std::filesystem::current_path().string();
}

// The candidates are tried in order: cwd, USERPROFILE, HOME, then the last resort. One that is not
// an existing directory is passed over without an error, so the spawn succeeds in every row.
TEST_F(PtySpawn, TheShellStartsInCwdOrFallsBackToTheHome) {
    TempDir asked, profile, home;
    const std::string a_file = asked.write("file", "", 0644);
    const std::string missing = asked.path() + "/missing";
    const struct {
        const char* name;
        std::optional<std::string> cwd, userprofile, home_var;
        std::string expected;
    } rows[] = {
        {"an existing cwd", asked.path(), profile.path(), home.path(), asked.path()},
        {"a missing cwd", missing, profile.path(), home.path(), profile.path()},
        {"a file as cwd", a_file, profile.path(), home.path(), profile.path()},
        // The part before the NUL exists, the whole text does not.
        {"a cwd with a NUL", asked.path() + std::string("\0/x", 3), profile.path(), home.path(),
         profile.path()},
        {"no cwd", std::nullopt, profile.path(), home.path(), profile.path()},
        {"no USERPROFILE", missing, std::nullopt, home.path(), home.path()},
        {"USERPROFILE missing", missing, missing, home.path(), home.path()},
        {"neither variable", missing, std::nullopt, std::nullopt, last_resort_directory()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EnvOverride env;
        env.set("USERPROFILE", row.userprofile);
        env.set("HOME", row.home_var);
        const std::uint32_t id = spawn(SpawnRequest{.shell = "/bin/sh", .cwd = row.cwd});
        EXPECT_TRUE(type_and_wait(id, "echo \"D:$(pwd -P):E\"", "D:" + row.expected + ":E"))
            << events->text_of(id);
        ASSERT_TRUE(pty_kill(sessions, caller, id).ok());
    }
}

// The first three variables start with conflicting values, so the test fails if the terminal's own
// are only filled in where missing. All four must be set before the spawn, since the shell gets
// its environment when it starts.
TEST_F(PtySpawn, TheTerminalVariablesOverrideTheParentsAndTheRestIsPassedOn) {
    EnvOverride env;
    env.set("TERM", "dumb");
    env.set("COLORTERM", "no");
    env.set("TERM_PROGRAM", "other");
    env.set("TOVIK_PASSED_ON", "kept as is");
    const std::uint32_t id = spawn_sh();
    EXPECT_TRUE(type_and_wait(id, "echo \"V:$TERM,$COLORTERM,$TERM_PROGRAM,$TOVIK_PASSED_ON:E\"",
                              "V:xterm-256color,truecolor,TovikTerminal,kept as is:E"))
        << events->text_of(id);
}

// $SHELL counts only when the request's shell is absent or empty, and then it must be an absolute
// path to something that exists and is not a directory. The last row has a usable $SHELL and still
// expects "sh", unresolved.
TEST_F(PtySpawn, AnEmptyShellIsTheLoginShellWhenUsableElseBinSh) {
    TempDir dir;
    const struct {
        const char* name;
        std::optional<std::string> shell;
        std::optional<std::string> login;
        std::string chosen;
    } rows[] = {
        {"absent, $SHELL usable", std::nullopt, "/bin/bash", "/bin/bash"},
        {"empty, $SHELL usable", "", "/bin/bash", "/bin/bash"},
        {"$SHELL relative", std::nullopt, "bash", "/bin/sh"},
        {"$SHELL missing", std::nullopt, dir.path() + "/zsh", "/bin/sh"},
        {"$SHELL a directory", std::nullopt, dir.path(), "/bin/sh"},
        {"$SHELL unset", std::nullopt, std::nullopt, "/bin/sh"},
        {"given, kept as written", "sh", "/bin/bash", "sh"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EnvOverride env;
        env.set("SHELL", row.login);
        auto result = pty_spawn(sessions, caller, events, SpawnRequest{.shell = row.shell});
        ASSERT_TRUE(result.ok()) << result.error().text();
        EXPECT_EQ((*result)["shell"], row.chosen);
        const std::uint32_t id = (*result)["id"];
        // Comparing the whole object also catches an extra key in the answer, which the single
        // lookups above would miss.
        EXPECT_EQ(*result, nlohmann::json({{"id", id}, {"shell", row.chosen}}));
        // $0 names the program the shell was started as.
        EXPECT_TRUE(type_and_wait(id, "echo \"P:$0:E\"", "P:" + row.chosen + ":E"))
            << events->text_of(id);
        ASSERT_TRUE(pty_kill(sessions, caller, id).ok());
    }
}

// The ending of the file name decides, whatever its case: "tool-cmd.EXE" gets "/k", while "pwsh"
// without ".exe" gets nothing.
TEST_F(PtySpawn, WindowsShellNamesGetTheirArgument) {
    TempDir dir;
    const struct {
        const char* file;
        const char* args;
    } rows[] = {
        {"PowerShell.EXE", "-NoLogo"},
        {"pwsh.exe", "-NoLogo"},
        {"tool-cmd.EXE", "/k"},
        {"bash.exe", ""},
        {"wsl.exe", ""},
        {"pwsh", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        // The script prints the arguments it received, so no argument shows as "A::E". The `exec`
        // puts sleep in the script's own process, which keeps the session running until the kill.
        const std::string program =
            dir.write(row.file, "#!/bin/sh\necho \"A:$*:E\"\nexec sleep 100\n", 0755);
        const std::uint32_t id = spawn(SpawnRequest{.shell = program});
        // Nothing is typed here, because the script prints by itself and never reads its input.
        EXPECT_TRUE(wait_for_text(id, std::string("A:") + row.args + ":E")) << events->text_of(id);
        ASSERT_TRUE(pty_kill(sessions, caller, id).ok());
    }
}

} // namespace
} // namespace tovik::terminal
