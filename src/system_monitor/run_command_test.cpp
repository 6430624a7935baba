/*
 * Runs sysmon_run with real child processes and checks what they were given. A scratch folder of
 * shell scripts comes first on PATH; each script writes its arguments to a file, and the tests
 * wait for that file because a detached program hands nothing back to the caller. The last test
 * covers the errors for empty, unknown, badly quoted and gated commands.
 */
#include "system_monitor/run_command.h"

#include "system_monitor/testing/monitor_testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tovik::system_monitor {
namespace {

using testing::monitor_panel;

// A folder of recording programs, first on PATH: each writes the arguments it got, one
// NUL-terminated text each, into a file named after itself.
class Recorder {
  public:
    Recorder() {
        // The script fills a .part file and renames it as its last step, so whoever sees the final
        // name sees the complete list. Taking the name from $0 lets one text serve both programs.
        const std::string script =
            "#!/bin/sh\n"
            "out=\"$RECORD_TO/$(basename \"$0\")\"\n"
            "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$out.part\"\n"
            "mv \"$out.part\" \"$out\"\n";
        dir_.write("bin/record", script, 0755);
        dir_.write("bin/xdg-open", script, 0755);
        std::filesystem::create_directories(dir_.path() + "/out");
    }
    // This is the whole environment of the child, so /usr/bin and /bin must stay on PATH for the
    // scripts' basename and mv. PATH has to stay the first item: a test below edits it by index.
    std::vector<std::string> environment() const {
        return {"PATH=" + dir_.path() + "/bin:/usr/bin:/bin", "RECORD_TO=" + dir_.path() + "/out",
                "LC_ALL=C"};
    }
    // The arguments `program` was started with, once it has written them.
    std::optional<std::vector<std::string>> arguments(const std::string& program) const {
        const std::string file = dir_.path() + "/out/" + program;
        // A file that never appears gives nullopt, which is not the same as an empty list: a
        // program started without arguments still leaves an empty file.
        if (!testing::eventually([&] { return std::filesystem::exists(file); }))
            return std::nullopt;
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::vector<std::string> args;
        std::string item;
        for (char c : text.str()) {
            // An argument is stored when its NUL is reached, so an empty argument is kept as an
            // empty text.
            if (c == '\0') {
                args.push_back(item);
                item.clear();
            } else {
                item.push_back(c);
            }
        }
        // With the file gone, the next call waits for a fresh recording instead of reading this
        // one again.
        std::filesystem::remove(file);
        return args;
    }
    const std::string& path() const { return dir_.path(); }

  private:
    testing::ScratchDir dir_;
};

TEST(Run, WordsArriveAsOneArgumentEachAndNothingIsRunByAShell) {
    Recorder recorder;
    struct Row {
        std::string cmd;
        std::vector<std::string> args;
    };
    // Quotes and backslashes are used up while splitting, but shell operators stay ordinary
    // characters: the second row gives "a;", "touch" and "pwned".
    const Row rows[] = {
        {R"(record "two words" 'single quoted' back\ slashed plain)",
         {"two words", "single quoted", "back slashed", "plain"}},
        {"record a; touch pwned", {"a;", "touch", "pwned"}},
        {"record $(touch pwned) `touch pwned` $HOME && x | y > z",
         {"$(touch", "pwned)", "`touch", "pwned`", "$HOME", "&&", "x", "|", "y", ">", "z"}},
        {"  \t record  padded  \n", {"padded"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.cmd);
        auto result = sysmon_run(monitor_panel, row.cmd, recorder.environment());
        ASSERT_TRUE(result.ok()) << result.error().text();
        EXPECT_EQ(*result, nlohmann::json(nullptr));
        EXPECT_EQ(recorder.arguments("record"), row.args);
    }
    EXPECT_FALSE(std::filesystem::exists(recorder.path() + "/pwned"));
}

TEST(Run, AnExistingPathOrALinkGoesWholeToXdgOpen) {
    Recorder recorder;
    testing::ScratchDir documents;
    const std::string document = documents.write("My Doc.pdf", "%PDF-1.4\n");
    // The document path and the web link contain spaces, yet each must arrive as one argument and
    // not as several words.
    for (const std::string& text : {document, std::string("https://example.org/a b?c=1&d=$(x)"),
                                    std::string("mailto:a@b.c")}) {
        SCOPED_TRACE(text);
        auto result = sysmon_run(monitor_panel, text, recorder.environment());
        ASSERT_TRUE(result.ok()) << result.error().text();
        EXPECT_EQ(recorder.arguments("xdg-open"), std::vector<std::string>{text});
    }
}

TEST(Run, AProgramNamedByItsPathIsRunAndADocumentMarkedExecutableIsOpened) {
    Recorder recorder;
    testing::ScratchDir place;
    // A recording script under a name with a space: a program with its interpreter line.
    const std::string program = place.write(
        "My Tool",
        "#!/bin/sh\n"
        "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$RECORD_TO/My Tool.part\"\n"
        "mv \"$RECORD_TO/My Tool.part\" \"$RECORD_TO/My Tool\"\n",
        0755);
    auto run = sysmon_run(monitor_panel, program, recorder.environment());
    ASSERT_TRUE(run.ok()) << run.error().text();
    // An empty list means the tool ran without arguments, so the space in its path did not turn
    // "Tool" into one.
    EXPECT_EQ(recorder.arguments("My Tool"), std::vector<std::string>{});
    // The execute permission alone does not make this a program: its text has no interpreter line,
    // so the file is expected at xdg-open.
    const std::string notes = place.write("Notes.txt", "not a program\n", 0755);
    auto open = sysmon_run(monitor_panel, notes, recorder.environment());
    ASSERT_TRUE(open.ok()) << open.error().text();
    EXPECT_EQ(recorder.arguments("xdg-open"), std::vector<std::string>{notes});
}

// A bare word names a program on PATH even when the current folder holds a file or folder of
// that name; what it starts leads a session of its own.
TEST(Run, ABareWordIsAProgramInASessionOfItsOwn) {
    Recorder recorder;
    // In /proc/PID/stat the sixth field is the session id. Splitting at spaces finds it here
    // because the second field, the command name, contains no space for this script.
    const std::string script =
        "#!/bin/sh\n"
        "read pid comm state ppid group session rest < /proc/$$/stat\n"
        "printf '%s\\0%s\\0' \"$$\" \"$session\" > \"$RECORD_TO/notes.part\"\n"
        "mv \"$RECORD_TO/notes.part\" \"$RECORD_TO/notes\"\n";
    testing::ScratchDir bin;
    bin.write("notes", script, 0755);
    testing::ScratchDir here;
    std::filesystem::create_directories(here.path() + "/notes");
    auto environment = recorder.environment();
    // substr(5) cuts off the leading "PATH=", so the new folder goes in front of the recorder's
    // own.
    environment[0] = "PATH=" + bin.path() + ":" + environment[0].substr(5);
    const auto before = std::filesystem::current_path();
    // The current folder belongs to the whole process, so it is restored straight after the call,
    // before a failed assertion could leave the test.
    std::filesystem::current_path(here.path());
    auto result = sysmon_run(monitor_panel, "notes", environment);
    std::filesystem::current_path(before);
    ASSERT_TRUE(result.ok()) << result.error().text();
    const auto got = recorder.arguments("notes");
    ASSERT_TRUE(got.has_value());
    ASSERT_EQ(got->size(), 2u);
    // A session leader's process id equals its session id, so the two recorded numbers must match.
    EXPECT_EQ((*got)[0], (*got)[1]) << "the program leads its own session";
    EXPECT_FALSE(std::filesystem::exists(recorder.path() + "/out/xdg-open"));
}

TEST(Run, Failures) {
    Recorder recorder;
    struct Row {
        std::string cmd;
        std::string error;
    };
    // Blank and empty commands give the same error because trimming comes before the check; the
    // unknown program gives the system's error 2.
    const Row rows[] = {
        {"   \t\n", "empty"},
        {"", "empty"},
        {"no-such-program-here --x", "No such file or directory (os error 2)"},
    };
    for (const auto& row : rows) {
        auto result = sysmon_run(monitor_panel, row.cmd, recorder.environment());
        ASSERT_FALSE(result.ok()) << row.cmd;
        EXPECT_EQ(result.error().text(), row.error);
    }
    // Broken quoting is refused by the word parser, never guessed at.
    auto broken = sysmon_run(monitor_panel, "record \"unterminated", recorder.environment());
    ASSERT_FALSE(broken.ok());
    EXPECT_FALSE(broken.error().text().empty());
    auto gated = sysmon_run(testing::terminal_panel, "record x", recorder.environment());
    ASSERT_FALSE(gated.ok());
    EXPECT_EQ(gated.error().text(),
              "system monitor commands are only available in the System Monitor app");
}

} // namespace
} // namespace tovik::system_monitor
