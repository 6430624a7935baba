#include "manifest/editions.h"
#include "manifest/shell_manifest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

namespace tovik::manifest {
namespace {

std::map<std::string, std::string> desktop_entry_keys(const char* path) {
    std::map<std::string, std::string> keys;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (auto equals = line.find('='); equals != std::string::npos)
            keys.emplace(line.substr(0, equals), line.substr(equals + 1));
    return keys;
}

// The launcher and the program are generated apart; the desktop groups a window under its
// launcher, and finds its icon, only when both name the same identity and the same program.
TEST(ShellManifest, TheLauncherNamesTheProgramsIdentity) {
    auto manifest = build_shell_manifest(AssetTable::embedded(), product_info);
    ASSERT_TRUE(manifest.ok()) << manifest.error().text();
    auto keys = desktop_entry_keys(TOVIK_DESKTOP_FILE);
    ASSERT_FALSE(keys.empty()) << TOVIK_DESKTOP_FILE;
    const std::string identifier(manifest->config.identifier);
    EXPECT_EQ(keys["StartupWMClass"], identifier);
    EXPECT_EQ(keys["Icon"], identifier);
    EXPECT_EQ(keys["Exec"].substr(0, keys["Exec"].find(' ')), TOVIK_EXECUTABLE);
    EXPECT_NE(std::string(TOVIK_DESKTOP_FILE).find("/" + identifier + ".desktop"),
              std::string::npos);
}

TEST(ShellManifest, TheWindowIconsAreEverySizeSmallestFirst) {
    ASSERT_GE(WINDOW_ICON_COUNT, 2u);
    EXPECT_EQ(WINDOW_ICONS[0].rgba, DEFAULT_WINDOW_ICON.rgba);
    EXPECT_EQ(DEFAULT_WINDOW_ICON.width, 16u);
    EXPECT_EQ(WINDOW_ICONS[WINDOW_ICON_COUNT - 1].width, 256u);
    for (std::size_t i = 0; i < WINDOW_ICON_COUNT; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(WINDOW_ICONS[i].width, WINDOW_ICONS[i].height);
        if (i > 0) {
            EXPECT_GT(WINDOW_ICONS[i].width, WINDOW_ICONS[i - 1].width);
        }
    }
}

} // namespace
} // namespace tovik::manifest
