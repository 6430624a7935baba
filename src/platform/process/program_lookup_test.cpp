/*
 * Checks find_program against real files in temporary directories, and search_path_for against
 * made-up environment lists. The lookup rows cover order, skipped entries and the choice between
 * the two errors. Found paths and error texts share one expected column, so a row fails if the
 * lookup succeeds where it should not.
 */
#include "platform/process/program_lookup.h"

#include "platform/process/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tovik::process {
namespace {

using testing::TempDir;

TEST(ProgramLookupTest, SearchesAbsoluteEntriesInOrder) {
    TempDir first;
    TempDir second;
    first.write("tool", "#!/bin/sh\n", 0755);
    // The same name exists in both directories but is executable only in the second, so "plain" on
    // both must pass over this file, while on first alone it must give EACCES.
    first.write("plain", "data\n", 0644);
    second.write("plain", "#!/bin/sh\n", 0755);
    std::filesystem::create_directory(first.path() + "/adir");
    const std::string both = first.path() + ":" + second.path();

    struct Row {
        const char* name;
        std::string search_path;
        std::string expected; // the path found, or the error text
    };
    const Row rows[] = {
        {"tool", first.path(), first.path() + "/tool"},
        {"tool", first.path() + "/", first.path() + "/tool"},
        {"tool", "::" + first.path(), first.path() + "/tool"},
        {"plain", first.path(), "Permission denied (os error 13)"},
        {"plain", both, second.path() + "/plain"},
        {"adir", first.path(), "Permission denied (os error 13)"},
        {"missing", both, "No such file or directory (os error 2)"},
        {"tool", "", "No such file or directory (os error 2)"},
        {"", first.path(), "No such file or directory (os error 2)"},
        {"sub/tool", first.path(), "sub/tool"},
        {"/abs/tool", first.path(), "/abs/tool"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " on " + row.search_path);
        auto found = find_program(row.name, row.search_path);
        EXPECT_EQ(found ? *found : found.error().text(), row.expected);
    }
}

TEST(ProgramLookupTest, SearchPathComesFromTheReplacementEnvironmentWhenItHasOne) {
    const char* ours = std::getenv("PATH");
    // Repeats the default of search_path_for, for a run without PATH; the two must stay equal.
    const std::string our_path = ours ? ours : "/usr/local/bin:/usr/bin:/bin";
    const std::vector<std::string> with_path = {"HOME=/root", "PATH=/opt/x:/opt/y"};
    // "XPATH=" contains "PATH=" but does not start with it, so it must not count as a PATH entry.
    const std::vector<std::string> without_path = {"HOME=/root", "XPATH=/nope"};
    EXPECT_EQ(search_path_for(&with_path), "/opt/x:/opt/y");
    EXPECT_EQ(search_path_for(&without_path), our_path);
    EXPECT_EQ(search_path_for(nullptr), our_path);
}

} // namespace
} // namespace tovik::process
