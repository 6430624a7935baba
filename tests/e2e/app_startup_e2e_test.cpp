// The real application, started as a user starts it: the splash, then the main window.
#include "app_process.h"
#include "manifest/editions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>

namespace tovik::testing {
namespace {

std::string artifacts_dir() {
    const char* dir = std::getenv("TOVIK_TEST_ARTIFACTS");
    std::string path = dir && *dir ? dir : TOVIK_BINARY_DIR "/test-artifacts";
    std::filesystem::create_directories(path);
    return path;
}

// Visible top-level windows titled `title`, as "width height" lines.
std::vector<std::pair<int, int>> visible_windows(const std::string& title) {
    std::vector<std::pair<int, int>> sizes;
    std::string ids =
        command_output("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null");
    std::istringstream lines(ids);
    std::string id;
    while (std::getline(lines, id)) {
        std::string geometry = command_output("xdotool getwindowgeometry " + id);
        std::smatch match;
        if (std::regex_search(geometry, match, std::regex(R"(Geometry: (\d+)x(\d+))")))
            sizes.emplace_back(std::stoi(match[1]), std::stoi(match[2]));
    }
    return sizes;
}

TEST(AppStartup, SplashThenTheMainWindowOnceThePageIsReady) {
    if (!manifest::this_edition.shows_embedded_page())
        GTEST_SKIP() << "this build is the " << manifest::this_edition.key
                     << " edition, whose page never reports ready here (tests/editions starts it)";
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display: run the tests through scripts/test.sh, which starts Xvfb";
    auto config =
        std::filesystem::temp_directory_path() / ("tovik-app-" + std::to_string(getpid()));
    std::filesystem::create_directories(config);
    AppProcess app(TOVIK_APP_PATH, {}, {"XDG_CONFIG_HOME=" + config.string(), "LANGUAGE=en"});
    ASSERT_TRUE(app.started());

    // The splash shows for at least a second and a half, whatever the page does. A slower start
    // (a sanitizer build) shows it later: it is looked for until it is there.
    std::vector<std::pair<int, int>> splash;
    for (int i = 0; i < 100 && splash.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(i == 0 ? 900 : 100));
        splash = visible_windows("Terminal");
    }
    command_output("import -window root '" + artifacts_dir() + "/startup-splash.png' 2>/dev/null");
    EXPECT_EQ(splash, (std::vector<std::pair<int, int>>{{640, 400}}));

    ASSERT_TRUE(app.wait_for_line("splash: closed after", 40)) << app.output();
    std::smatch match;
    std::string output = app.output();
    ASSERT_TRUE(
        std::regex_search(output, match, std::regex(R"(splash: closed after (\d+) ms \((.*)\))")));
    EXPECT_EQ(match[2], "page ready") << output;
    EXPECT_GE(std::stoi(match[1]), 1500);

    // The swap runs on the main loop right after the line.
    std::vector<std::pair<int, int>> windows;
    for (int i = 0; i < 50; ++i) {
        windows = visible_windows("Terminal");
        if (windows.size() == 1 && windows[0].first >= 1000)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(windows.size(), 1u) << "the splash should be gone and the main window shown";
    EXPECT_GE(windows[0].first, 1000);
    command_output("import -window root '" + artifacts_dir() + "/startup-main.png' 2>/dev/null");

    // The window carries its icon in every size, for the taskbar and the window switcher (GTK's
    // X11 backend leaves out the 256 px one, whose pixels would pass the property's limit).
    std::string id =
        command_output("xdotool search --onlyvisible --name '^Terminal$' 2>/dev/null | head -1");
    if (!id.empty() && id.back() == '\n')
        id.pop_back();
    ASSERT_FALSE(id.empty());
    std::string icons = command_output("xprop -id " + id +
                                       " _NET_WM_ICON | grep -o "
                                       "'Icon ([0-9]* x [0-9]*)' | tr '\\n' ' '");
    EXPECT_EQ(icons, "Icon (16 x 16) Icon (24 x 24) Icon (32 x 32) Icon (48 x 48) Icon (64 x 64) "
                     "Icon (128 x 128) ");
    std::filesystem::remove_all(config);
}

} // namespace
} // namespace tovik::testing
