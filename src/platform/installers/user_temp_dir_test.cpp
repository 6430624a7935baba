/*
 * Exercises the temporary base and its folders on the real file system, with TMPDIR cleared in one
 * test and pointing to a path not yet made in the other. The environment belongs to the whole
 * process, so the tests must not run at the same time in one process. The second test also puts
 * unfit entries at a folder's name and expects the same refusal for each.
 */
#include "platform/installers/user_temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tovik::platform {
namespace {

namespace fs = std::filesystem;

// Sets or clears TMPDIR for one test and puts the old value back.
class TmpdirOverride {
  public:
    explicit TmpdirOverride(const char* value) {
        // Copied into a string at once, since setenv and unsetenv may invalidate the pointer
        // getenv returned.
        if (const char* old = std::getenv("TMPDIR"))
            old_ = old;
        if (value)
            ::setenv("TMPDIR", value, 1);
        else
            ::unsetenv("TMPDIR");
    }
    ~TmpdirOverride() {
        if (old_.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", old_.c_str(), 1);
    }

  private:
    std::string old_;
};

TEST(UserTempDirTest, WithoutTmpdirTheBaseIsAPrivateFolderInTmp) {
    TmpdirOverride unset(nullptr);
    auto base = user_temp_base();
    ASSERT_TRUE(base.ok()) << base.error().text();
    EXPECT_EQ(*base, "/tmp/tovik-" + std::to_string(::geteuid()));
    struct stat info {};
    ASSERT_EQ(::lstat(base->c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // Stricter than require_private_directory, which looks only at the group and other bits: the
    // owner's bits must be exactly 7 as well.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
}

TEST(UserTempDirTest, TmpdirIsTheBaseAndFoldersAreMadeWithTheirParents) {
    std::string scratch = "/tmp/tovik-tmpdir-test-XXXXXX";
    ASSERT_NE(::mkdtemp(scratch.data()), nullptr);
    // Two missing levels and a trailing slash: the parents have to be made, and the slash dropped,
    // for the path expected below to match.
    const std::string tmpdir = scratch + "/deeper/still/";
    TmpdirOverride set(tmpdir.c_str());
    auto folder = user_temp_folder("tovik-update");
    ASSERT_TRUE(folder.ok()) << folder.error().text();
    EXPECT_EQ(*folder, scratch + "/deeper/still/tovik-update");
    EXPECT_TRUE(require_private_directory(*folder).ok());

    // Someone else's folder, a link or an open folder at the name: refused.
    struct Case {
        const char* what;
        void (*make)(const std::string& path, const std::string& scratch);
    };
    // The link leads to `scratch`, which mkdtemp made with mode 0700 for this user, so a check
    // that followed links would accept it.
    const Case cases[] = {
        {"open to others",
         [](const std::string& p, const std::string&) {
             // The umask affects the mode create_directory gives, so chmod sets it outright.
             fs::create_directory(p);
             ::chmod(p.c_str(), 0755);
         }},
        {"a link",
         [](const std::string& p, const std::string& s) { fs::create_directory_symlink(s, p); }},
        {"a file", [](const std::string& p, const std::string&) { std::ofstream(p) << "x"; }},
        {"someone else's",
         [](const std::string& p, const std::string&) {
             fs::create_directory(p);
             ::chmod(p.c_str(), 0700);
             // With mode 0700 the owner is the only ground left for refusal. Giving a folder away
             // takes root, so the loop skips this case for other users.
             ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0) << "the test runs as root";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "someone else's" && ::geteuid() != 0)
            continue;
        const std::string path = scratch + "/deeper/still/taken";
        c.make(path, scratch);
        auto refused = user_temp_folder("taken");
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().text(), path + " is not a private folder of this user");
        std::error_code ignored;
        // Each case reuses the same path, so it is cleared every round; remove deletes a link
        // itself, not the folder it leads to.
        fs::remove(path, ignored);
    }
    fs::remove_all(scratch);
}

} // namespace
} // namespace tovik::platform
