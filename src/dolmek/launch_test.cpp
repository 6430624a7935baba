#include "dolmek/launch.h"

#include "downloads/testing/scratch_tmpdir.h"
#include "platform/installers/testing/signing_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace tovik::dolmek {
namespace {

namespace fs = std::filesystem;
using platform::testing::read_file;
using platform::testing::write_file;

TEST(ProgramCandidatesTest, ExecutablesSortedByBytesWithoutUninstallers) {
    const std::vector<FolderEntry> listing = {
        {"/p/app", true},       {"/p/Setup", true},       {"/p/unins000", true},
        {"/p/Uninstall", true}, {"/p/readme.txt", false}, {"/p/UNINS001.exe", true},
        {"/p/Zed", true},
    };
    EXPECT_EQ(program_candidates(listing),
              (std::vector<std::string>{"/p/Setup", "/p/Zed", "/p/app"}));
    EXPECT_TRUE(program_candidates({{"/p/Uninstall", true}, {"/p/doc", false}}).empty());
}

// Every program here leaves a marker naming itself, so the test sees what was started.
class LaunchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The scratch folder's own name must not name the product.
        std::string pattern = "/tmp/launch-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        marker = root + "/marker";
        ::setenv("TOVIK_TEST_MARKER", marker.c_str(), 1);
        fs::create_directories(root + "/Tovik/apps");
        fs::create_directories(root + "/other");
        fs::create_directories(root + "/Tovik/empty");
        program(root + "/Tovik/apps/Setup");
        program(root + "/Tovik/apps/app");
        program(root + "/Tovik/apps/unins000");
        program(root + "/Tovik/empty/Uninstall");
        write_file(root + "/Tovik/empty/notes.txt", "not a program\n");
        program(root + "/other/app");
        program(root + "/Tovik/entry-target");
        write_file(root + "/Tovik/tovik-terminal.desktop",
                   "[Desktop Entry]\nType=Application\nName=Tovik Terminal\nExec=" + root +
                       "/Tovik/entry-target\n");
        write_file(root + "/Tovik/trusted.desktop",
                   "#!/usr/bin/env xdg-open\n[Desktop Entry]\nType=Application\nName=Tovik\nExec=" +
                       root + "/Tovik/entry-target\n");
        fs::permissions(root + "/Tovik/trusted.desktop", fs::perms::owner_all);
        fs::create_symlink(root + "/other/app", root + "/tovik-link");
    }
    void TearDown() override {
        ::unsetenv("TOVIK_TEST_MARKER");
        fs::remove_all(root);
    }

    void program(const std::string& path) {
        write_file(path, "#!/bin/sh\nprintf '%s' \"$0\" > \"$TOVIK_TEST_MARKER\"\n");
        fs::permissions(path, fs::perms::owner_all);
    }
    // Waits for the started program's marker (it runs on by itself), with a guard.
    std::string started() {
        for (int i = 0; i < 500 && !fs::exists(marker); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::string text = read_file(marker);
        fs::remove(marker);
        return text;
    }

    std::string root, marker;
};

TEST_F(LaunchTest, StartsWhatThePathNames) {
    struct Case {
        std::string what, path, program;
    };
    const Case cases[] = {
        {"a program, quoted", "\"" + root + "/Tovik/apps/app\"", root + "/Tovik/apps/app"},
        {"a folder: its first program", root + "/Tovik/apps", root + "/Tovik/apps/Setup"},
        {"a desktop entry", root + "/Tovik/tovik-terminal.desktop", root + "/Tovik/entry-target"},
        {"an executable desktop entry", root + "/Tovik/trusted.desktop",
         root + "/Tovik/entry-target"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto launched = tovik_dolmek_launch(c.path);
        ASSERT_TRUE(launched.ok()) << launched.error().text();
        EXPECT_EQ(started(), c.program);
    }
}

TEST_F(LaunchTest, RefusesWhatIsNotAnInstalledProgramOfTheProduct) {
    downloads::testing::ScratchTmpdir tmp;
    fs::create_directories(tmp.path() + "/tovik-update");
    fs::create_directories(tmp.path() + "/tovik-dolmek");
    program(tmp.path() + "/tovik-update/Tovik.AppImage");
    program(tmp.path() + "/tovik-dolmek/tool.deb");
    fs::create_directory_symlink(tmp.path() + "/tovik-dolmek", root + "/Tovik/downloads");
    // A folder's first program may be a link: into a download folder, or out of the product.
    fs::create_directories(root + "/Tovik/streamed");
    fs::create_symlink(tmp.path() + "/tovik-update/Tovik.AppImage", root + "/Tovik/streamed/app");
    fs::create_directories(root + "/Tovik/foreign");
    fs::create_symlink(root + "/other/app", root + "/Tovik/foreign/app");
    struct Case {
        std::string what, path, error;
    };
    const Case cases[] = {
        {"no product name", root + "/other/app", "not a Tovik program"},
        {"a name borrowed by ..", root + "/Tovik/../other/app", "not a Tovik program"},
        {"a name borrowed by a link", root + "/tovik-link", "not a Tovik program"},
        {"missing", root + "/Tovik/missing", "not installed"},
        {"a streamed update", tmp.path() + "/tovik-update/Tovik.AppImage", "not installed"},
        {"a store download through a link", root + "/Tovik/downloads/tool.deb", "not installed"},
        {"a folder without programs", root + "/Tovik/empty", "no program in this folder"},
        {"a folder whose program links to a streamed update", root + "/Tovik/streamed",
         "not installed"},
        {"a folder whose program links out of the product", root + "/Tovik/foreign",
         "not a Tovik program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto refused = tovik_dolmek_launch(c.path);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().text(), c.error);
    }
    EXPECT_FALSE(fs::exists(marker)) << "nothing was started";
}

} // namespace
} // namespace tovik::dolmek
