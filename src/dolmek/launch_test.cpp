/*
 * Tests which paths may be started and which are refused, and with what text. Two tables cover the
 * pure helpers for choosing a folder's program and judging owner and mode. The rest builds a whole
 * installation on disk, with a home, application folders, download folders and a product folder,
 * and starts paths through a separate probe process. The probe's output tells the answer, while a
 * marker file tells what really ran, so a refusal is checked both by its text and by its lack of
 * effect.
 */
#include "dolmek/launch.h"

#include "dolmek/product_name.h"
#include "platform/installers/testing/signing_fixture.h"
#include "platform/process/run_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tovik::dolmek {
namespace {

namespace fs = std::filesystem;
using platform::testing::read_file;
using platform::testing::write_file;

// Used only when the tests run as root, so it is never one of the two owners that the rule
// accepts.
constexpr uid_t other_user = 4242;

TEST(ProgramCandidatesTest, ExecutablesSortedByBytesWithoutUninstallers) {
    const std::vector<FolderEntry> listing = {
        {"/p/app", true},       {"/p/Setup", true},       {"/p/unins000", true},
        {"/p/Uninstall", true}, {"/p/readme.txt", false}, {"/p/UNINS001.exe", true},
        {"/p/Zed", true},
    };
    // Byte order puts capitals before small letters, so Zed comes before app. UNINS001.exe is
    // dropped because the name is lower-cased before its beginning is compared.
    EXPECT_EQ(program_candidates(listing),
              (std::vector<std::string>{"/p/Setup", "/p/Zed", "/p/app"}));
    EXPECT_TRUE(program_candidates({{"/p/Uninstall", true}, {"/p/doc", false}}).empty());
}

TEST(SafeOwnerAndModeTest, RootOrTheUserAndWritableByNobodyElse) {
    constexpr uid_t user = 1000;
    struct Case {
        const char* what;
        uid_t owner;
        mode_t mode;
        bool safe;
    };
    // The file type and the execute bits play no part. 0775 fails on the group's write bit and
    // 0757 on the others'. Another user's folder fails even when read-only, since its owner can
    // change the mode at will, and the sticky bit does not rescue /tmp.
    const Case cases[] = {
        {"the user's program", user, S_IFREG | 0755, true},
        {"the user's private folder", user, S_IFDIR | 0700, true},
        {"root's folder", 0, S_IFDIR | 0755, true},
        {"another user's program", 1001, S_IFREG | 0755, false},
        {"another user's read-only folder", 1001, S_IFDIR | 0555, false},
        {"the user's program, group may write", user, S_IFREG | 0775, false},
        {"root's folder, others may write", 0, S_IFDIR | 0757, false},
        {"the shared /tmp", 0, S_IFDIR | S_ISVTX | 0777, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(safe_owner_and_mode(c.owner, c.mode, user), c.safe) << c.what;
}

// Walks the same way up as the launch itself, so a base that passes here cannot be what makes a
// launch answer "untrusted program". Links are resolved first, since lstat would otherwise judge a
// link and not its target.
bool owned_path_all_the_way_up(const std::string& path) {
    std::error_code error;
    fs::path at = fs::canonical(path, error);
    if (error)
        return false;
    for (;;) {
        struct stat info {};
        if (::lstat(at.c_str(), &info) != 0 ||
            !safe_owner_and_mode(info.st_uid, info.st_mode, ::geteuid()))
            return false;
        // Tested after the root itself has been judged. The parent of "/" is "/" again, so without
        // this the loop would not end.
        if (at == at.root_path())
            return true;
        at = at.parent_path();
    }
}

// A folder whose path the ownership rule accepts all the way up and which does not name the
// product, so that what a case refuses is only what the case made.
std::optional<std::string> scratch_root() {
    // /tmp cannot serve as a base: it is writable by others, and launches from it are refused by
    // place. The build folder is tried first, then the home folder from the user database.
    std::vector<std::string> bases = {TOVIK_BINARY_DIR};
    if (const passwd* entry = ::getpwuid(::geteuid()))
        bases.emplace_back(entry->pw_dir);
    for (const auto& base : bases) {
        // A base that names the product would lend the name to every path below it, and the cases
        // that expect "not a Tovik program" would fail.
        if (names_product(base) || !owned_path_all_the_way_up(base))
            continue;
        // mkdtemp writes the chosen name over the X's in place, so pattern holds the real path
        // afterwards. The folder is made for its owner alone.
        std::string pattern = base + "/launch-test-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            return pattern;
    }
    return std::nullopt;
}

// Each launch runs in the probe with a home, application folders, download folder and
// temporary directory of the test's own. Every program here, and the stand-in for xdg-open,
// appends a line naming itself to a marker file, so the test sees what was started.
class LaunchTest : public ::testing::Test {
  protected:
    // Lays out everything a launch may look at. The skip and the failed assertion both return
    // early, before the later paths are set.
    void SetUp() override {
        auto made = scratch_root();
        if (!made)
            GTEST_SKIP() << "no folder that the ownership rule accepts all the way up";
        root = *made;
        // This one must lie in the real /tmp, because the launch refuses that folder by its fixed
        // name, whatever TMPDIR says.
        std::string pattern = "/tmp/launch-drop-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        drop = pattern;
        marker = root + "/marker";
        home = root + "/home";
        user_apps = home + "/.local/share/applications";
        system_apps = root + "/system/applications";
        temp_base = root + "/temp";
        for (const auto& folder :
             {root + "/bin", user_apps, home + "/.config", home + "/Downloads/Tovik",
              home + "/apps/Tovik", system_apps + "/vendor", temp_base + "/tovik-update",
              temp_base + "/tovik-dolmek", root + "/opt/Tovik/apps", root + "/opt/Tovik/empty",
              root + "/opt/other", drop + "/Tovik"})
            fs::create_directories(folder);
        // Tells GLib where this home's download folder is. The launch asks GLib for it, so the
        // cases under Downloads depend on this file.
        write_file(home + "/.config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
        write_file(root + "/bin/xdg-open",
                   "#!/bin/sh\nprintf 'xdg-open %s\\n' \"$1\" >> \"$TOVIK_TEST_MARKER\"\n");
        fs::permissions(root + "/bin/xdg-open", fs::perms::owner_all);

        // Setup sorts before app, which makes it the program that starts when the folder is given.
        program(opt("apps/Setup"));
        program(opt("apps/app"));
        program(opt("apps/unins000"));
        // Executable but an uninstaller by name, beside a text file without the execute bit, so
        // the folder has files yet no program to start.
        program(opt("empty/Uninstall"));
        write_file(opt("empty/notes.txt"), "not a program\n");
        write_file(opt("readme.txt"), "a document\n");
        program(root + "/opt/other/app");
        program(opt("entry-user"));
        program(opt("entry-system"));
        program(home + "/apps/Tovik/app");
        // The link's own path names the product but its target does not.
        fs::create_symlink(root + "/opt/other/app", root + "/opt/tovik-link");
        entry(user_apps + "/tovik-terminal.desktop", opt("entry-user"));
        // A trusted launcher: executable, with its interpreter line.
        entry(system_apps + "/vendor/tovik-trusted.desktop", opt("entry-system"),
              "#!/usr/bin/env xdg-open\n");
        fs::permissions(system_apps + "/vendor/tovik-trusted.desktop", fs::perms::owner_all);
    }
    void TearDown() override {
        std::error_code ignored;
        // TearDown runs even after a skipped or failed SetUp, when either path may still be empty.
        if (!root.empty())
            fs::remove_all(root, ignored);
        if (!drop.empty())
            fs::remove_all(drop, ignored);
    }

    std::string opt(const std::string& tail) const { return root + "/opt/Tovik/" + tail; }
    void program(const std::string& path) const {
        // The script writes $0, the path it was started by, so the marker shows the resolved path
        // of the program and not the link or folder that was asked for.
        write_file(path, "#!/bin/sh\nprintf '%s\\n' \"$0\" >> \"$TOVIK_TEST_MARKER\"\n");
        fs::permissions(path, fs::perms::owner_all);
    }
    // The head goes before the group line, for entries that begin with an interpreter line.
    static void entry(const std::string& path, const std::string& exec,
                      const std::string& head = "") {
        write_file(path,
                   head + "[Desktop Entry]\nType=Application\nName=Tovik\nExec=" + exec + "\n");
    }

    std::string launch(const std::string& path) const {
        const std::vector<std::string> environment = {
            "PATH=" + root + "/bin:/usr/bin:/bin",
            "HOME=" + home,
            "XDG_DATA_HOME=" + home + "/.local/share",
            "XDG_DATA_DIRS=" + root + "/system",
            "XDG_CONFIG_HOME=" + home + "/.config",
            "TMPDIR=" + temp_base,
            "TOVIK_TEST_MARKER=" + marker,
            "LC_ALL=C.UTF-8",
        };
        auto said = process::run_capture_stdout(TOVIK_LAUNCH_PROBE, {path}, environment);
        // A probe that fails to run gives a text that equals no expected answer, so the case fails
        // with the reason in its message.
        return said ? *said : "the probe did not run: " + said.error().text();
    }
    // What the started programs wrote, once one of them has; the marker is then emptied.
    std::string started() const {
        // The started program can outlive the probe, so its line may come later. 500 rounds of 20
        // ms wait up to about 10 seconds.
        for (int i = 0; i < 500 && !fs::exists(marker); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::string text = read_file(marker);
        // Without the removal the next case would find this file at once and read an old line.
        fs::remove(marker);
        return text;
    }

    std::string root, drop, marker, home, user_apps, system_apps, temp_base;
};

TEST_F(LaunchTest, StartsWhatThePathNames) {
    struct Case {
        std::string what, path, started;
    };
    // An entry is expected to start the program of its Exec line, and a document to reach xdg-open
    // with its path as the argument.
    const Case cases[] = {
        {"a program, quoted", "\"" + opt("apps/app") + "\"", opt("apps/app")},
        {"a folder: its first program", opt("apps"), opt("apps/Setup")},
        {"a program in a folder of the home folder", home + "/apps/Tovik/app",
         home + "/apps/Tovik/app"},
        {"a desktop entry of the user", user_apps + "/tovik-terminal.desktop", opt("entry-user")},
        {"an executable desktop entry in a subfolder of the system's",
         system_apps + "/vendor/tovik-trusted.desktop", opt("entry-system")},
        {"a document", opt("readme.txt"), "xdg-open " + opt("readme.txt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(launch(c.path), "ok");
        EXPECT_EQ(started(), c.started + "\n");
    }
}

TEST_F(LaunchTest, RefusesWhatIsNotAnInstalledProgramOfTheProduct) {
    // These are real executables, so what refuses them is where they lie and not a missing execute
    // bit.
    program(temp_base + "/tovik-update/Tovik.AppImage");
    program(temp_base + "/tovik-dolmek/tool.deb");
    // A path through this link resolves into tovik-dolmek, which still names the product, so it
    // passes the name check and must be stopped by its place.
    fs::create_directory_symlink(temp_base + "/tovik-dolmek", opt("downloads"));
    // A folder's first program may be a link: into a download folder, or out of the product.
    fs::create_directories(opt("streamed"));
    // Both links sit in product folders and are picked as the folder's program, then judged by
    // their targets. This one ends in a download folder; the other loses the product's name.
    fs::create_symlink(temp_base + "/tovik-update/Tovik.AppImage", opt("streamed/app"));
    fs::create_directories(opt("foreign"));
    fs::create_symlink(root + "/opt/other/app", opt("foreign/app"));

    // What a page can leave behind: a download, a file in /tmp, a file at the top of home.
    program(home + "/Downloads/Tovik/app");
    write_file(home + "/Downloads/tovik-tool.deb", "a package\n");
    program(home + "/tovik-app");
    write_file(home + "/tovik-notes.txt", "a document\n");
    entry(home + "/tovik-terminal.desktop", opt("entry-user"));
    // Names the product and lies in its folder, but no application folder holds it, so there is no
    // ID to start it by.
    entry(opt("tovik-terminal.desktop"), opt("entry-user"));
    entry(drop + "/tovik-dropped.desktop", opt("entry-user"));
    // Were the ending compared by case, this would be handed to the desktop as a document.
    entry(opt("tovik-upper.DESKTOP"), opt("entry-user"));
    // The entry appears to be in an application folder, but it resolves into /tmp.
    fs::create_symlink(drop + "/tovik-dropped.desktop", user_apps + "/tovik-dropped.desktop");
    program(drop + "/Tovik/app");
    write_file(drop + "/Tovik/notes.txt", "a document\n");
    // The user's entry of an ID hides the system's: the system's file is not what would start.
    entry(system_apps + "/tovik-shadowed.desktop", opt("entry-system"));
    entry(user_apps + "/tovik-shadowed.desktop", opt("entry-user"));

    // Programs that others could swap.
    fs::create_directories(opt("shared"));
    program(opt("shared/app"));
    // The program itself stays private to its owner; only the folder above it is open. The next
    // pair is the reverse: a private program file opened to its group in an ordinary folder.
    fs::permissions(opt("shared"), fs::perms::all);
    fs::create_directories(opt("group"));
    program(opt("group/app"));
    fs::permissions(opt("group/app"), fs::perms::owner_all | fs::perms::group_all);
    // Only root can give files to another user, so the ownership cases depend on this.
    const bool can_give_away = ::geteuid() == 0;
    if (can_give_away) {
        fs::create_directories(opt("theirs/bin"));
        program(opt("theirs/bin/app"));
        // Only the upper folder changes hands. The program and bin still pass, so the refusal
        // shows that the walk goes on past the direct parent.
        ASSERT_EQ(::chown(opt("theirs").c_str(), other_user, other_user), 0);
        fs::create_directories(opt("foreign-owned"));
        program(opt("foreign-owned/app"));
        ASSERT_EQ(::chown(opt("foreign-owned/app").c_str(), other_user, other_user), 0);
        // The place is judged before the owner, so the expected answer for /tmp stays "not
        // installed" and does not turn into "untrusted program".
        ASSERT_EQ(::chown((drop + "/Tovik").c_str(), other_user, other_user), 0);
        ASSERT_EQ(::chown((drop + "/Tovik/app").c_str(), other_user, other_user), 0);
    }

    struct Case {
        std::string what, path, error;
    };
    // The texts also fix the order of the checks: the name as given, the path as it resolves, the
    // choice within a folder, the place, and last the owner and mode. A path that does not resolve
    // is "not installed" even though it names the product.
    std::vector<Case> cases = {
        {"no product name", root + "/opt/other/app", "not a Tovik program"},
        {"a name borrowed by ..", opt("../other/app"), "not a Tovik program"},
        {"a name borrowed by a link", root + "/opt/tovik-link", "not a Tovik program"},
        {"missing", opt("missing"), "not installed"},
        {"a streamed update", temp_base + "/tovik-update/Tovik.AppImage", "not installed"},
        {"a store download through a link", opt("downloads/tool.deb"), "not installed"},
        {"a folder without programs", opt("empty"), "no program in this folder"},
        {"a folder whose program links to a streamed update", opt("streamed"), "not installed"},
        {"a folder whose program links out of the product", opt("foreign"), "not a Tovik program"},
        {"a program in the download folder", home + "/Downloads/Tovik/app", "not installed"},
        {"a document in the download folder", home + "/Downloads/tovik-tool.deb", "not installed"},
        {"a program at the top of home", home + "/tovik-app", "not installed"},
        {"a document at the top of home", home + "/tovik-notes.txt", "not installed"},
        {"a desktop entry at the top of home", home + "/tovik-terminal.desktop", "not installed"},
        {"a desktop entry outside the application folders", opt("tovik-terminal.desktop"),
         "not installed"},
        {"a desktop entry by another case of its ending", opt("tovik-upper.DESKTOP"),
         "not installed"},
        {"a link in the application folder into /tmp", user_apps + "/tovik-dropped.desktop",
         "not installed"},
        {"a desktop entry hidden by the user's of its ID", system_apps + "/tovik-shadowed.desktop",
         "not installed"},
        {"a program in /tmp", drop + "/Tovik/app", "not installed"},
        {"a folder in /tmp", drop + "/Tovik", "not installed"},
        {"a document in /tmp", drop + "/Tovik/notes.txt", "not installed"},
        {"a folder others may write", opt("shared/app"), "untrusted program"},
        {"a program its group may write", opt("group/app"), "untrusted program"},
    };
    // Without the changes of owner above these paths do not exist, and the answer would be "not
    // installed".
    if (can_give_away) {
        cases.push_back(
            {"a folder of another user above", opt("theirs/bin/app"), "untrusted program"});
        cases.push_back(
            {"a program of another user", opt("foreign-owned/app"), "untrusted program"});
    }
    for (const auto& c : cases)
        EXPECT_EQ(launch(c.path), c.error) << c.what;

    // Whatever a refused case might have started had its turn before this one.
    ASSERT_EQ(launch(opt("apps/app")), "ok");
    // The marker has not been read or removed since the refused cases ran, so a line from any of
    // them would still be in it and break the comparison.
    EXPECT_EQ(started(), opt("apps/app") + "\n") << "only the last program was started";
}

} // namespace
} // namespace tovik::dolmek
