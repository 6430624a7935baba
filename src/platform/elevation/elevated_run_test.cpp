#include "platform/elevation/elevated_run.h"

#include "platform/process/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tovik::elevation {
namespace {

using process::testing::TempDir;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> split_nul(const std::string& text) {
    std::vector<std::string> items;
    std::size_t begin = 0;
    for (std::size_t end; (end = text.find('\0', begin)) != std::string::npos; begin = end + 1)
        items.push_back(text.substr(begin, end - begin));
    std::sort(items.begin(), items.end());
    return items;
}

std::vector<std::string> sorted(std::vector<std::string> items) {
    std::sort(items.begin(), items.end());
    return items;
}

// A pkexec first on PATH that records the environment it was started with, as the kernel holds
// it, and its standard input.
class ElevationEnvironment : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(bin_);
        write_pkexec("cat /proc/$$/environ > " + dir_.path() + "/environ\n" + "cat > " +
                     dir_.path() + "/stdin\n");
    }
    void write_pkexec(const std::string& body) const {
        std::ofstream(bin_ + "/pkexec") << "#!/bin/sh\n" << body;
        std::filesystem::permissions(bin_ + "/pkexec", std::filesystem::perms(0755));
    }
    std::vector<std::string> recorded() const {
        return split_nul(read_file(dir_.path() + "/environ"));
    }

    TempDir dir_;
    const std::string bin_ = dir_.path() + "/bin";
    const std::string path_ = "PATH=" + bin_ + ":/usr/bin:/bin";
};

TEST_F(ElevationEnvironment, PkexecGetsOnlyTheVariablesItNeeds) {
    const std::vector<std::string> wanted = {
        path_, "LANG=fa_IR.UTF-8", "DISPLAY=:7", "XAUTHORITY=/run/user/1000/xauth",
        "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus"};
    const std::vector<std::string> junk = {"SHELL=/nonexistent",
                                           "HOME=/home/someone",
                                           "LD_PRELOAD=/tmp/evil.so",
                                           "TERM=xterm-256color",
                                           "LANGUAGE=fa",
                                           "LC_ALL=C",
                                           "PATHS=/not/path",
                                           "DISPLAY",
                                           "GIO_USE_VFS=local"};
    struct Row {
        const char* name;
        std::vector<std::string> given;
        std::vector<std::string> expected;
    };
    std::vector<std::string> everything = junk;
    everything.insert(everything.begin() + 3, wanted.begin(), wanted.end());
    const Row rows[] = {
        {"all five among junk", everything, wanted},
        {"only PATH set", {junk[0], path_, junk[1]}, {path_}},
        {"PATH and LANG", {"LANG=C.UTF-8", junk[0], path_}, {path_, "LANG=C.UTF-8"}},
        {"the first of two entries, as getenv reads it",
         {path_, "DISPLAY=:1", "DISPLAY=:2"},
         {path_, "DISPLAY=:1"}},
        {"set but empty is set", {path_, "DISPLAY="}, {path_, "DISPLAY="}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(dir_.path() + "/environ");
        ASSERT_TRUE(run_elevated({"/opt/tovik/helper", "request\n", row.given}).ok());
        EXPECT_EQ(recorded(), sorted(row.expected));
        EXPECT_EQ(read_file(dir_.path() + "/stdin"), "request\n");
    }
}

TEST_F(ElevationEnvironment, WithoutAGivenEnvironmentOursIsFiltered) {
    const char* saved_path = std::getenv("PATH");
    const std::string old_path = saved_path ? saved_path : "/usr/bin:/bin";
    ::setenv("PATH", path_.substr(5).c_str(), 1);
    ::setenv("SHELL", "/nonexistent", 1);
    ::setenv("DISPLAY", ":9", 1);
    ::unsetenv("XAUTHORITY");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("LANG");
    const auto result = run_elevated({"/opt/tovik/helper", "", std::nullopt});
    ::setenv("PATH", old_path.c_str(), 1);
    ASSERT_TRUE(result.ok()) << result.error().text();
    EXPECT_EQ(recorded(), sorted({path_, "DISPLAY=:9"}));
}

TEST_F(ElevationEnvironment, TheRealPkexecIsNotRefusedOverAnUnusualShell) {
    // pkexec refuses such a SHELL before it asks anyone; what it does next needs polkit's
    // daemon, which a test machine may lack, so only that first refusal is looked for.
    if (!std::filesystem::exists("/usr/bin/pkexec"))
        GTEST_SKIP() << "no pkexec installed";
    write_pkexec("exec /usr/bin/pkexec \"$@\" 2> " + dir_.path() + "/stderr\n");
    ASSERT_TRUE(
        run_elevated({"/bin/true", "",
                      std::vector<std::string>{path_, "SHELL=/nonexistent", "LANG=C.UTF-8"}})
            .ok());
    const std::string said = read_file(dir_.path() + "/stderr");
    EXPECT_EQ(said.find("SHELL"), std::string::npos) << said;
}

TEST_F(ElevationEnvironment, NoPkexecIsTheSystemsError) {
    const auto result = run_elevated(
        {"/opt/tovik/helper", "", std::vector<std::string>{"PATH=" + dir_.path() + "/none"}});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text(), "No such file or directory (os error 2)");
}

} // namespace
} // namespace tovik::elevation
