#include "main/window_commands.h"

#include "common/build_settings.h"
#include "main/executable_path.h"
#include "platform/process/testing/temp_dir.h"
#include "window_shell/fake_shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace tovik {
namespace {

using Calls = std::vector<std::string>;
using shell::FakeShell;

std::string panel_page(std::string_view rest) {
    return "https://" + std::string(settings::panel_host) + std::string(rest);
}

TEST(WindowCtl, EachOpRunsItsWindowOperationsInOrder) {
    struct Row {
        std::string op;
        std::optional<double> width;
        std::optional<double> height;
        Calls calls;
    };
    const Row rows[] = {
        {"size",
         std::nullopt,
         std::nullopt,
         {"set_fullscreen main off", "unmaximize main", "set_size main 1280x800", "center main"}},
        {"size",
         100,
         10000,
         {"set_fullscreen main off", "unmaximize main", "set_size main 320x4320", "center main"}},
        {"close", std::nullopt, std::nullopt, {"close main"}},
        {"front", std::nullopt, std::nullopt, {"show main", "focus main"}},
        {"ontop", std::nullopt, std::nullopt, {"set_always_on_top main on"}},
        {"notontop", std::nullopt, std::nullopt, {"set_always_on_top main off"}},
        {"framed", std::nullopt, std::nullopt, {"set_decorations main on"}},
        {"frameless", std::nullopt, std::nullopt, {"set_decorations main off"}},
        {"maximize", std::nullopt, std::nullopt, {"maximize main"}},
        {"minimize", std::nullopt, std::nullopt, {"minimize main"}},
        {"fullscreen", std::nullopt, std::nullopt, {"set_fullscreen main on"}},
        // Numbers mean nothing to the other ops.
        {"maximize", 100, 100, {"maximize main"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.op);
        FakeShell fake;
        ASSERT_TRUE(fake.add_window("other"));
        ASSERT_TRUE(fake.add_window("main"));
        fake.engine().clear_calls();
        auto done = tovik_window_ctl(fake.shell(), "main", row.op, row.width, row.height);
        EXPECT_TRUE(done.ok()) << done.error().text();
        EXPECT_EQ(fake.engine().calls(), row.calls);
    }
}

TEST(WindowCtl, OnlyTheFailuresThatMatterReachThePage) {
    struct Row {
        const char* name;
        std::string op;
        std::string failing;
        std::optional<std::string> error;
        Calls calls;
    };
    const Row rows[] = {
        {"size: the size cannot be set",
         "size",
         "set_size",
         "cannot resize",
         {"set_fullscreen main off", "unmaximize main", "set_size main 1280x800"}},
        {"size: fullscreen off fails",
         "size",
         "set_fullscreen",
         std::nullopt,
         {"set_fullscreen main off", "unmaximize main", "set_size main 1280x800", "center main"}},
        {"size: unmaximize fails",
         "size",
         "unmaximize",
         std::nullopt,
         {"set_fullscreen main off", "unmaximize main", "set_size main 1280x800", "center main"}},
        {"size: centring fails",
         "size",
         "center",
         std::nullopt,
         {"set_fullscreen main off", "unmaximize main", "set_size main 1280x800", "center main"}},
        {"front: show fails", "front", "show", std::nullopt, {"show main", "focus main"}},
        {"front: focus fails", "front", "focus", "cannot resize", {"show main", "focus main"}},
        {"close", "close", "close", "cannot resize", {"close main"}},
        {"ontop", "ontop", "set_always_on_top", "cannot resize", {"set_always_on_top main on"}},
        {"frameless",
         "frameless",
         "set_decorations",
         "cannot resize",
         {"set_decorations main off"}},
        {"maximize", "maximize", "maximize", "cannot resize", {"maximize main"}},
        {"minimize", "minimize", "minimize", "cannot resize", {"minimize main"}},
        {"fullscreen", "fullscreen", "set_fullscreen", "cannot resize", {"set_fullscreen main on"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeShell fake;
        ASSERT_TRUE(fake.add_window("main"));
        fake.engine().clear_calls();
        fake.engine().fail(row.failing, "cannot resize");
        auto done = tovik_window_ctl(fake.shell(), "main", row.op, std::nullopt, std::nullopt);
        if (row.error) {
            ASSERT_FALSE(done.ok());
            EXPECT_EQ(done.error().text(), *row.error);
        } else {
            EXPECT_TRUE(done.ok()) << done.error().text();
        }
        EXPECT_EQ(fake.engine().calls(), row.calls);
    }
}

TEST(WindowCtl, UnknownOpsLeaveTheWindowAlone) {
    for (const char* op : {"Size", "restore", "", "FRAMELESS", "unmaximize"}) {
        SCOPED_TRACE(op);
        FakeShell fake;
        ASSERT_TRUE(fake.add_window("main"));
        fake.engine().clear_calls();
        auto done = tovik_window_ctl(fake.shell(), "main", op, 800, 600);
        ASSERT_FALSE(done.ok());
        EXPECT_EQ(done.error().text(), "tovik_window_ctl: unknown op");
        EXPECT_TRUE(fake.engine().calls().empty());
    }
}

TEST(WindowCtl, AWindowThatIsGoneGivesTheShellsText) {
    FakeShell fake;
    ASSERT_TRUE(fake.add_window("main"));
    auto done =
        tovik_window_ctl(fake.shell(), "tovik-game", "maximize", std::nullopt, std::nullopt);
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error().text(), "window tovik-game not found");
}

// As the dispatcher runs them: on a worker, while the main thread turns the loop.
TEST(WindowCtl, FromAWorkerTheOperationsRunOnTheMainLoop) {
    FakeShell fake;
    ASSERT_TRUE(fake.add_window("main"));
    fake.engine().clear_calls();
    std::optional<Result<void>> size_done;
    std::optional<Result<void>> open_done;
    std::thread worker([&] {
        size_done = tovik_window_ctl(fake.shell(), "main", "size", 900, 700);
        open_done =
            tovik_open_window(fake.shell(), settings::default_panel_url, "", panel_page("/app/x"),
                              std::nullopt, std::nullopt, "private-1", std::nullopt);
        fake.shell().exit(0);
    });
    fake.shell().run();
    worker.join();
    ASSERT_TRUE(size_done && size_done->ok());
    ASSERT_TRUE(open_done && open_done->ok());
    EXPECT_EQ(
        fake.engine().calls(),
        (Calls{"set_fullscreen main off", "unmaximize main", "set_size main 900x700", "center main",
               "create_window private-1 " + panel_page("/app/x"), "focus private-1"}));
    EXPECT_EQ(fake.engine().calls_off_main_thread(), 0);
}

TEST(OpenWindow, CreatesAFocusedChildWithThePanelScript) {
    FakeShell fake;
    ASSERT_TRUE(fake.add_window("main"));
    fake.engine().clear_calls();
    auto done = tovik_open_window(fake.shell(), settings::default_panel_url, "/*bridge*/",
                                  panel_page(":8443/app/chess"), 300, 200, "My Game/2 é", "شطرنج");
    ASSERT_TRUE(done.ok()) << done.error().text();
    EXPECT_EQ(fake.engine().calls(),
              (Calls{"create_window MyGame2 " + panel_page(":8443/app/chess"), "focus MyGame2"}));
    const auto* window = fake.engine().window("MyGame2");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->options.title, "شطرنج");
    EXPECT_EQ(window->size.width, 480);
    EXPECT_EQ(window->size.height, 360);
    EXPECT_TRUE(window->visible);
    // The shell's bridge scripts come first; the window's own script runs last, in the page world.
    ASSERT_FALSE(window->scripts.empty());
    const auto& script = window->scripts.back();
    EXPECT_EQ(script.world, shell::ScriptWorld::Page);
    EXPECT_EQ(script.source, "window.__TK_PANEL_URL=\"" + std::string(settings::default_panel_url) +
                                 "\";\n/*bridge*/");
    for (const auto& each : window->scripts)
        EXPECT_EQ(each.source.find("__TK_BOOT_LANG"), std::string::npos);
}

TEST(OpenWindow, AnExistingLabelIsBroughtToTheFrontAndNotNavigated) {
    FakeShell fake;
    ASSERT_TRUE(fake.add_window("main", "tovik://localhost/index.html"));
    ASSERT_TRUE(tovik_open_window(fake.shell(), settings::default_panel_url, "",
                                  panel_page("/first"), std::nullopt, std::nullopt, std::nullopt,
                                  std::nullopt));
    struct Row {
        std::optional<std::string> label;
        std::string shown;
        std::string address;
    };
    const Row rows[] = {
        {std::nullopt, "tovik-game", panel_page("/first")},
        {"tovik-game", "tovik-game", panel_page("/first")},
        {"main", "main", "tovik://localhost/index.html"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shown);
        fake.engine().clear_calls();
        auto done = tovik_open_window(fake.shell(), settings::default_panel_url, "",
                                      panel_page("/second"), 640, 480, row.label, "other");
        ASSERT_TRUE(done.ok()) << done.error().text();
        EXPECT_EQ(fake.engine().calls(), (Calls{"show " + row.shown, "focus " + row.shown}));
        EXPECT_EQ(fake.engine().window(row.shown)->url, row.address);
    }
}

TEST(OpenWindow, RefusedAddressesOpenNothing) {
    struct Row {
        std::string url;
        std::string error;
    };
    const Row rows[] = {
        {"not an address", "tovik_open_window: bad address"},
        {"http://" + std::string(settings::panel_host) + "/",
         "tovik_open_window: foreign host refused"},
        {"https://example.com/", "tovik_open_window: foreign host refused"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        FakeShell fake;
        ASSERT_TRUE(fake.add_window("main"));
        fake.engine().clear_calls();
        auto done = tovik_open_window(fake.shell(), settings::default_panel_url, "", row.url,
                                      std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        ASSERT_FALSE(done.ok());
        EXPECT_EQ(done.error().text(), row.error);
        EXPECT_TRUE(fake.engine().calls().empty());
    }
}

TEST(OpenWindow, AFailedCreationIsReportedAndLeavesTheLabelFree) {
    FakeShell fake;
    ASSERT_TRUE(fake.add_window("main"));
    fake.engine().fail("create_window", "no more windows");
    auto done = tovik_open_window(fake.shell(), settings::default_panel_url, "", panel_page("/"),
                                  std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error().text(), "no more windows");
    EXPECT_FALSE(fake.shell().has_window("tovik-game"));
}

// A stand-in for this program that writes down its arguments and ends.
class RecordingProgram {
  public:
    RecordingProgram()
        : record_(dir_.path() + "/argv"),
          path_(dir_.write("instance",
                           "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > " + record_ + ".part && mv " +
                               record_ + ".part " + record_ + "\n",
                           0755)) {}
    const std::string& path() const { return path_; }

    // The recorded lines once the program has run (a hang guard, not a timing check).
    std::optional<std::string> wait_for_record() const {
        for (int i = 0; i < 6000; ++i) {
            std::ifstream in(record_);
            if (in) {
                std::stringstream text;
                text << in.rdbuf();
                return text.str();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

  private:
    process::testing::TempDir dir_;
    std::string record_;
    std::string path_;
};

// Children of this process that have ended but were not reaped.
int zombie_children() {
    int zombies = 0;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return 0;
    while (dirent* entry = ::readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (comm) state ppid ...; comm may hold spaces, so read after the last ")".
        std::istringstream rest(line.substr(line.rfind(')') + 1));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid() && state == 'Z')
            ++zombies;
    }
    ::closedir(proc);
    return zombies;
}

TEST(OpenAppWindow, StartsTheProgramWithTheNormalizedAddressAlone) {
    RecordingProgram program;
    int lookups = 0;
    auto done = start_app_instance("HTTPS://" + std::string(settings::panel_host) +
                                       ":443/app/chess?x=1#top",
                                   settings::default_panel_url, [&]() -> Result<std::string> {
                                       ++lookups;
                                       return program.path();
                                   });
    ASSERT_TRUE(done.ok()) << done.error().text();
    EXPECT_EQ(lookups, 1);
    auto record = program.wait_for_record();
    ASSERT_TRUE(record) << "the program never ran";
    EXPECT_EQ(*record, "1\n" + panel_page("/app/chess?x=1#top") + "\n");
    int zombies = 0;
    for (int i = 0; i < 6000 && (zombies = zombie_children()) > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(zombies, 0);
}

TEST(OpenAppWindow, RefusalsAndStartFailuresCarryTheirTexts) {
    struct Row {
        const char* name;
        std::string url;
        std::string panel;
        Result<std::string> executable;
        std::string error;
        int lookups;
    };
    const std::string good = panel_page("/app/chess");
    const std::string panel(settings::default_panel_url);
    Row rows[] = {
        {"not an address", "nope", panel, std::string("/bin/true"), "bad address", 0},
        {"another host", "https://example.com/", panel, std::string("/bin/true"),
         "foreign host refused", 0},
        {"http on the panel host", "http://" + std::string(settings::panel_host) + "/", panel,
         std::string("/bin/true"), "foreign host refused", 0},
        {"no panel address", good, "nope", std::string("/bin/true"),
         "tovik_open_app_window: no panel address", 0},
        {"the executable is unknown", good, panel, Error::os(ENOENT),
         "No such file or directory (os error 2)", 1},
        {"the executable is gone", good, panel, std::string("/nonexistent/tovik-terminal"),
         "No such file or directory (os error 2)", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int lookups = 0;
        auto done = start_app_instance(row.url, row.panel, [&]() -> Result<std::string> {
            ++lookups;
            return row.executable;
        });
        ASSERT_FALSE(done.ok());
        EXPECT_EQ(done.error().text(), row.error);
        EXPECT_EQ(lookups, row.lookups);
    }
}

TEST(OpenAppWindow, TheRunningProgramIsFoundWhereItLies) {
    auto path = current_executable_path();
    ASSERT_TRUE(path.ok()) << path.error().text();
    EXPECT_EQ(std::filesystem::path(*path).filename(), "window_commands_test");
    EXPECT_TRUE(std::filesystem::path(*path).is_absolute());
}

} // namespace
} // namespace tovik
