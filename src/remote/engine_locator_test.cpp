#include "remote/engine_locator.h"

#include "platform/process/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tovik::remote {
namespace {

using process::testing::TempDir;

TEST(EngineLocator, CandidatesInOrder) {
    struct Row {
        const char* name;
        EngineSearch search;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"nothing known", {}, {}},
        {"program only",
         {"/opt/tovik/tovik-terminal", {}, {}},
         {"/opt/tovik/engine/tovikremotedesktop.exe"}},
        {"program without a folder", {"tovik-terminal", {}, {}}, {}},
        {"all five",
         {"/opt/tovik/tovik-terminal", "/pf", "/pf64"},
         {"/opt/tovik/engine/tovikremotedesktop.exe",
          "/pf/TovikRemoteDesktop/TovikRemoteDesktop.exe",
          "/pf/TovikRemoteDesktop/tovikremotedesktop.exe",
          "/pf64/TovikRemoteDesktop/TovikRemoteDesktop.exe",
          "/pf64/TovikRemoteDesktop/tovikremotedesktop.exe"}},
        {"only ProgramW6432",
         {{}, {}, "/pf64"},
         {"/pf64/TovikRemoteDesktop/TovikRemoteDesktop.exe",
          "/pf64/TovikRemoteDesktop/tovikremotedesktop.exe"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(engine_candidates(row.search), row.expected);
    }
}

TEST(EngineLocator, FindsTheFirstRegularFile) {
    TempDir dir;
    const std::string root = dir.path();
    const std::string program = root + "/app/tovik-terminal";
    const std::string beside = root + "/app/engine/tovikremotedesktop.exe";
    const std::string pf_upper = root + "/pf/TovikRemoteDesktop/TovikRemoteDesktop.exe";
    const std::string pf_lower = root + "/pf/TovikRemoteDesktop/tovikremotedesktop.exe";
    const std::string w64_lower = root + "/pf64/TovikRemoteDesktop/tovikremotedesktop.exe";
    struct Row {
        const char* name;
        std::vector<std::string> files;
        std::vector<std::string> folders;
        bool program_files_set;
        std::optional<std::string> expected;
    };
    const Row rows[] = {
        {"none", {}, {}, true, std::nullopt},
        {"beside the program wins", {beside, pf_upper, w64_lower}, {}, true, beside},
        {"upper case before lower case", {pf_upper, pf_lower}, {}, true, pf_upper},
        {"lower case alone", {pf_lower}, {}, true, pf_lower},
        {"a folder does not count", {w64_lower}, {beside, pf_upper}, true, w64_lower},
        {"ProgramFiles unset: its engine is not seen", {pf_upper, w64_lower}, {}, false, w64_lower},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(root + "/app");
        std::filesystem::remove_all(root + "/pf");
        std::filesystem::remove_all(root + "/pf64");
        for (const auto& file : row.files) {
            std::filesystem::create_directories(std::filesystem::path(file).parent_path());
            std::ofstream(file) << "engine";
        }
        for (const auto& folder : row.folders)
            std::filesystem::create_directories(folder);
        EngineSearch search{program, std::nullopt, root + "/pf64"};
        if (row.program_files_set)
            search.program_files = root + "/pf";
        EXPECT_EQ(find_engine(search), row.expected);
    }
}

TEST(EngineLocator, InstallRootsComeFromTheEnvironmentWhenValidUnicode) {
    struct Row {
        const char* name;
        const char* program_files; // nullptr: unset
        std::optional<std::string> expected;
    };
    const Row rows[] = {
        {"unset", nullptr, std::nullopt},
        {"set", "/opt/programs", "/opt/programs"},
        {"not UTF-8", "/opt/\xff", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.program_files)
            ::setenv("ProgramFiles", row.program_files, 1);
        else
            ::unsetenv("ProgramFiles");
        ::setenv("ProgramW6432", "/w64", 1);
        const EngineSearch search = engine_search_here("/x/y");
        EXPECT_EQ(search.program_files, row.expected);
        EXPECT_EQ(search.program_w6432, "/w64");
        EXPECT_EQ(search.program_path, "/x/y");
    }
    ::unsetenv("ProgramFiles");
    ::unsetenv("ProgramW6432");
}

} // namespace
} // namespace tovik::remote
