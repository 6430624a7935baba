// The terminal as a user drives it: the real application under Xvfb, typed into with xdotool.
// What the shell did is read back from files it writes, and the screen is kept as screenshots.
#include "app_process.h"
#include "manifest/editions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace tovik::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string artifacts_dir() {
    const char* dir = std::getenv("TOVIK_TEST_ARTIFACTS");
    std::string path = dir && *dir ? dir : TOVIK_BINARY_DIR "/test-artifacts";
    fs::create_directories(path);
    return path;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Polls for a file the shell writes (a hang guard, not a timing check).
std::string wait_for_file(const fs::path& path) {
    for (int i = 0; i < 100; ++i) {
        if (fs::exists(path)) {
            std::this_thread::sleep_for(100ms);
            return read_file(path);
        }
        std::this_thread::sleep_for(100ms);
    }
    return "<" + path.string() + " never appeared>";
}

// A fresh user: own settings, web data and registry, with the installer language given.
class UserHome {
  public:
    explicit UserHome(std::string_view installer_language) {
        root_ = fs::temp_directory_path() /
                ("tovik-user-" + std::to_string(getpid()) + "-" + std::to_string(counter_++));
        fs::create_directories(root_ / "config/tovik");
        fs::create_directories(root_ / "data");
        fs::create_directories(root_ / "out");
        std::ofstream registry(root_ / "config/tovik/registry");
        registry << "[HKCU\\Software\\tovik\\Tovik-terminal]\nInstaller Language="
                 << installer_language << "\n";
    }
    ~UserHome() { fs::remove_all(root_); }
    std::vector<std::string> env() const {
        return {"XDG_CONFIG_HOME=" + (root_ / "config").string(),
                "XDG_DATA_HOME=" + (root_ / "data").string(), "SHELL=/bin/sh",
                "HOME=" + (root_ / "out").string()};
    }
    fs::path out(const std::string& name) const { return root_ / "out" / name; }
    fs::path home() const { return root_ / "out"; }
    fs::path data() const { return root_ / "data"; }

  private:
    fs::path root_;
    static inline int counter_ = 0;
};

class RunningApp {
  public:
    explicit RunningApp(const UserHome& home) : app_(TOVIK_APP_PATH, {}, home.env()) {
        ready_ = app_.wait_for_line("splash: closed after", 40);
        // The pointer decides which window gets the keys without a window manager.
        command_output("xdotool mousemove 640 400");
        std::this_thread::sleep_for(700ms); // the first shell's prompt
    }
    bool ready() const { return ready_; }
    void type(const std::string& text) {
        command_output("xdotool type --delay 20 '" + text + "'");
        command_output("xdotool key Return");
    }
    void keys(const std::string& keys) { command_output("xdotool key " + keys); }
    // The shells the terminal runs for its panes: the app's own children but WebKit's.
    int shells() const {
        std::string out = command_output("ps -o comm= --ppid " + std::to_string(app_.pid()) +
                                         " | grep -vc '^WebKit'");
        return std::atoi(out.c_str());
    }
    void screenshot(const std::string& name) {
        command_output("import -window root '" + artifacts_dir() + "/" + name + "' 2>/dev/null");
    }
    // The side of the tab strip the first tab starts from, read off a screenshot: "left" in a
    // left-to-right page, "right" in a right-to-left one. The tab is white on the grey strip.
    std::string first_tab_side(const std::string& name) {
        std::string id = command_output("xdotool search --onlyvisible --pid " +
                                        std::to_string(app_.pid()) + " 2>/dev/null | head -1");
        std::string geometry = command_output("xdotool getwindowgeometry " + id);
        int x = 0, y = 0, width = 0, height = 0;
        if (std::sscanf(geometry.c_str() + geometry.find("Position:"), "Position: %d,%d", &x, &y) !=
                2 ||
            std::sscanf(geometry.c_str() + geometry.find("Geometry:"), "Geometry: %dx%d", &width,
                        &height) != 2)
            return "no window: " + geometry;
        auto brightness = [&](int left) {
            std::string mean = command_output(
                "convert '" + artifacts_dir() + "/" + name + "' -crop 80x4+" +
                std::to_string(left) + "+" + std::to_string(y + 9) + " -format '%[fx:mean]' info:");
            return std::atof(mean.c_str());
        };
        const double left = brightness(x + 20), right = brightness(x + width - 100);
        if (left > 0.97 && right < 0.95)
            return "left";
        if (right > 0.97 && left < 0.95)
            return "right";
        return "unclear: " + std::to_string(left) + " " + std::to_string(right);
    }

  private:
    AppProcess app_;
    bool ready_ = false;
};

// The build's own program shows the terminal page only in the terminal edition.
#define SKIP_WITHOUT_DISPLAY()                                                                     \
    do {                                                                                           \
        if (!manifest::this_edition.shows_embedded_page())                                         \
            GTEST_SKIP() << "this build is the " << manifest::this_edition.key                     \
                         << " edition, whose program shows its panel, not the terminal page";      \
        if (!std::getenv("DISPLAY"))                                                               \
            GTEST_SKIP()                                                                           \
                << "no display: run the tests through scripts/test.sh, which starts Xvfb";         \
    } while (false)

TEST(TerminalApp, TypedCommandsRunInTheFirstTabAndPanesSplitAndClose) {
    SKIP_WITHOUT_DISPLAY();
    UserHome home("1033");
    RunningApp app(home);
    ASSERT_TRUE(app.ready());
    // The user's own shell, in the user's own home: the test's variables reached the app.
    app.type("echo typed-$TERM_PROGRAM $HOME $(readlink -f /proc/$$/exe) > " +
             home.out("typed").string());
    EXPECT_EQ(wait_for_file(home.out("typed")), "typed-TovikTerminal " + home.home().string() +
                                                    " " + fs::canonical("/bin/sh").string() + "\n");
    EXPECT_EQ(app.shells(), 1);

    app.keys("alt+shift+d");
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(app.shells(), 2);
    app.type("echo second-pane > " + home.out("second").string());
    EXPECT_EQ(wait_for_file(home.out("second")), "second-pane\n");
    app.screenshot("terminal-split.png");
    app.keys("ctrl+shift+w");
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(app.shells(), 1);
}

// Each shortcut under the real engine, typed by xdotool: what it does is read back from the shell
// that gets the next command, and the keys that belong to the shell must reach it unchanged.
TEST(TerminalApp, ShortcutsUnderTheRealEngine) {
    SKIP_WITHOUT_DISPLAY();
    UserHome home("1033");
    RunningApp app(home);
    ASSERT_TRUE(app.ready());
    auto shell_pid = [&](const std::string& name) {
        app.type("echo $$ > " + home.out(name).string());
        return wait_for_file(home.out(name));
    };
    const std::string first = shell_pid("first");
    app.keys("ctrl+shift+t");
    const std::string second = shell_pid("second");
    ASSERT_NE(first, second);
    EXPECT_EQ(app.shells(), 2);

    // The bytes the shell's terminal receives for `keys`, read raw by od.
    auto bytes_for = [&](const std::string& name, int count, const std::string& keys) {
        app.type("stty raw -echo; echo > " + home.out(name + "-ready").string() +
                 "; dd bs=1 count=" + std::to_string(count) + " 2>/dev/null | od -An -tx1 > " +
                 home.out(name).string() + "; stty sane");
        wait_for_file(home.out(name + "-ready"));
        app.keys(keys);
        return wait_for_file(home.out(name));
    };

    const struct {
        const char* shortcut;
        std::function<void()> press;
        std::function<std::string()> outcome;
        std::string expected;
    } rows[] = {
        {"Ctrl+Shift+Tab: previous tab", [&] { app.keys("ctrl+shift+Tab"); },
         [&] { return shell_pid("previous"); }, first},
        {"Ctrl+Tab: next tab", [&] { app.keys("ctrl+Tab"); }, [&] { return shell_pid("next"); },
         second},
        {"Ctrl+C without a selection interrupts the shell's program",
         [&] {
             app.type("echo > " + home.out("sleeping").string() + "; sleep 60");
             wait_for_file(home.out("sleeping"));
             std::this_thread::sleep_for(300ms); // sleep itself, not the shell, in front
             app.keys("ctrl+c");
         },
         [&] {
             app.type("echo $? > " + home.out("interrupted").string());
             return wait_for_file(home.out("interrupted"));
         },
         "130\n"},
        {"Ctrl+V reaches the shell", [] {}, [&] { return bytes_for("ctrl-v", 1, "ctrl+v"); },
         " 16\n"},
        {"Alt+Right with one pane reaches the shell", [] {},
         [&] { return bytes_for("alt-right", 6, "alt+Right"); }, " 1b 5b 31 3b 33 43\n"},
        {"Ctrl+Shift+F: the find bar takes the keys, Escape gives them back",
         [&] {
             app.keys("ctrl+shift+f");
             app.type("zzz");
             app.keys("Escape");
         },
         [&] { return shell_pid("after-find"); }, second},
        {"Ctrl+,: the settings sheet, Escape gives the keys back",
         [&] {
             app.keys("ctrl+comma");
             std::this_thread::sleep_for(300ms);
             app.keys("Escape");
         },
         [&] { return shell_pid("after-settings"); }, second},
        {"Ctrl+Shift+W closes the pane, the other tab takes the keys",
         [&] {
             app.keys("ctrl+shift+w");
             std::this_thread::sleep_for(1s);
         },
         [&] { return shell_pid("after-close"); }, first},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shortcut);
        row.press();
        EXPECT_EQ(row.outcome(), row.expected);
    }
    EXPECT_EQ(app.shells(), 1);
}

TEST(TerminalApp, PastesFromTheClipboard) {
    SKIP_WITHOUT_DISPLAY();
    UserHome home("1033");
    RunningApp app(home);
    ASSERT_TRUE(app.ready());
    command_output("printf 'echo pasted > " + home.out("pasted").string() +
                   "' | xclip -selection clipboard >/dev/null 2>&1");
    app.keys("ctrl+shift+v");
    app.keys("Return");
    EXPECT_EQ(wait_for_file(home.out("pasted")), "pasted\n");
}

// A middle click pastes the primary selection, and nothing of the clipboard: under a shell
// without bracketed paste every line of a multi-line clipboard would run.
TEST(TerminalApp, AMiddleClickPastesThePrimarySelection) {
    SKIP_WITHOUT_DISPLAY();
    UserHome home("1033");
    RunningApp app(home);
    ASSERT_TRUE(app.ready());
    command_output("printf 'echo primary > " + home.out("primary").string() +
                   "' | xclip -selection primary >/dev/null 2>&1");
    command_output("printf 'echo clipboard > " + home.out("clipboard").string() + "\necho more > " +
                   home.out("more").string() + "\n' | xclip -selection clipboard >/dev/null 2>&1");
    // Over the terminal, where the pointer already is.
    command_output("xdotool click 2");
    app.keys("Return");
    EXPECT_EQ(wait_for_file(home.out("primary")), "primary\n");
    // Whatever the shell was given before has run by the time this command has.
    app.type("echo done > " + home.out("done").string());
    EXPECT_EQ(wait_for_file(home.out("done")), "done\n");
    EXPECT_FALSE(fs::exists(home.out("clipboard")));
    EXPECT_FALSE(fs::exists(home.out("more")));
}

TEST(TerminalApp, SettingsPersistAcrossARestart) {
    SKIP_WITHOUT_DISPLAY();
    UserHome home("1033");
    int columns_before = 0;
    {
        RunningApp app(home);
        ASSERT_TRUE(app.ready());
        app.type("stty size > " + home.out("before").string());
        std::istringstream size(wait_for_file(home.out("before")));
        int rows = 0;
        size >> rows >> columns_before;
        ASSERT_GT(columns_before, 0);
        for (int i = 0; i < 6; ++i)
            app.keys("ctrl+equal");
        app.type("stty size > " + home.out("zoomed").string());
        std::istringstream zoomed(wait_for_file(home.out("zoomed")));
        int columns_zoomed = 0;
        zoomed >> rows >> columns_zoomed;
        ASSERT_LT(columns_zoomed, columns_before) << "the larger font never took effect";
    } // the application and its helpers have ended, the web storage written
    // Into this user's own data folder, not one an earlier test or the caller left behind.
    ASSERT_TRUE(fs::exists(home.data()) && !fs::is_empty(home.data()));
    RunningApp app(home);
    ASSERT_TRUE(app.ready());
    app.type("stty size > " + home.out("after").string());
    std::istringstream size(wait_for_file(home.out("after")));
    int rows = 0;
    int columns_after = 0;
    size >> rows >> columns_after;
    // The larger font, kept from the first run, leaves room for fewer columns.
    EXPECT_GT(columns_after, 0);
    EXPECT_LT(columns_after, columns_before);
}

TEST(TerminalApp, ScreenshotsOfBothLayouts) {
    SKIP_WITHOUT_DISPLAY();
    const struct {
        const char* installer_language;
        const char* screenshot;
        const char* side;
    } layouts[] = {{"1065", "terminal-fa.png", "right"}, {"1033", "terminal-en.png", "left"}};
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.screenshot);
        UserHome home(layout.installer_language);
        RunningApp app(home);
        ASSERT_TRUE(app.ready());
        app.type("ls / && echo done > " + home.out("listed").string());
        wait_for_file(home.out("listed"));
        app.screenshot(layout.screenshot);
        // The installer language of this user's registry chose the page's direction.
        EXPECT_EQ(app.first_tab_side(layout.screenshot), layout.side);
    }
}

} // namespace
} // namespace tovik::testing
