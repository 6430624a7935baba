/*
 * Runs tables of paths through the text functions and compares exact results, without creating any
 * files. The tables concentrate on the edges: roots, empty paths, separators and dots at the end,
 * and names that start with a dot. The last test covers numbered_path(), whose expected results
 * split names at the same dot as extension() and stem().
 */
#include "file_manager/file_operations.h"
#include "file_manager/path_names.h"

#include <gtest/gtest.h>

namespace tovik::file_manager {
namespace {

using std::nullopt;

// An absent extension and an empty one are different results: ".env" has none, "notes." has "". In
// "..a" the last dot is at index 1, not 0, so it does split the name, into "." and "a".
TEST(PathNames, FinalNameExtensionAndStem) {
    const struct {
        std::string_view path;
        std::optional<std::string_view> name, ext, stem;
    } rows[] = {
        {"/home/u/photo.JPG", "photo.JPG", "JPG", "photo"},
        {"/home/u/.env", ".env", nullopt, ".env"},
        {"notes.", "notes.", "", "notes"},
        {"a.tar.gz", "a.tar.gz", "gz", "a.tar"},
        {"..a", "..a", "a", "."},
        {"/home/u/", "u", nullopt, "u"},
        {"/home/u/.", "u", nullopt, "u"},
        {"dir//", "dir", nullopt, "dir"},
        {"/", nullopt, nullopt, nullopt},
        {"", nullopt, nullopt, nullopt},
        {".", nullopt, nullopt, nullopt},
        {"a/..", nullopt, nullopt, nullopt},
        {"..", nullopt, nullopt, nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.path));
        EXPECT_EQ(final_name(row.path), row.name);
        EXPECT_EQ(extension(row.path), row.ext);
        EXPECT_EQ(stem(row.path), row.stem);
    }
}

TEST(PathNames, ParentJoinAndRename) {
    const struct {
        std::string_view path;
        std::optional<std::string> parent;
        std::string renamed; // with the final name "x"
    } rows[] = {
        {"/", nullopt, "/x"},
        {"/home", "/", "/x"},
        {"/home/u", "/home", "/home/x"},
        {"/home/u/", "/home", "/home/x"},
        {"a/./b", "a", "a/x"},
        {"notes.txt", "", "x"},
        {"", nullopt, "x"},
    };
    // The trace names the path in a failure message, since the row itself is not printed.
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.path));
        EXPECT_EQ(parent_path(row.path), row.parent);
        EXPECT_EQ(with_final_name(row.path, "x"), row.renamed);
    }
    EXPECT_EQ(join_path("/", "bin"), "/bin");
    EXPECT_EQ(join_path("/home/", "u"), "/home/u");
    EXPECT_EQ(join_path("", "u"), "u");
}

// "/database" shares its first letters with "/data" but not a whole component, so it is not
// inside. "/" is not inside "/data" either, having one component against two.
TEST(PathNames, ContainmentComparesWholeComponents) {
    const struct {
        std::string_view dest, source;
        bool inside;
    } rows[] = {
        {"/data/archive", "/data", true},
        {"/data", "/data", true},
        {"/database", "/data", false},
        {"/data//archive/", "/data/", true},
        {"/data/./archive", "/data", true},
        {"data/archive", "/data", false},
        {"/", "/data", false},
        {"./a/b", "./a", true},
    };
    for (const auto& row : rows)
        EXPECT_EQ(begins_with_components(row.dest, row.source), row.inside)
            << row.dest << " in " << row.source;
}

TEST(PathNames, NumberedNames) {
    const struct {
        std::string path;
        std::string second;
    } rows[] = {
        {"/x/New.txt", "/x/New (2).txt"},
        {"/x/report (2).txt", "/x/report (2) (2).txt"},
        {"/x/archive.tar.gz", "/x/archive.tar (2).gz"},
        {"/x/.bashrc", "/x/.bashrc (2)"},
        {"/x/notes.", "/x/notes (2)."},
        {"/x/New folder", "/x/New folder (2)"},
        {"plain", "plain (2)"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(numbered_path(row.path, 2), row.second) << row.path;
    EXPECT_EQ(numbered_path("/x/New.txt", 9999), "/x/New (9999).txt");
}

} // namespace
} // namespace tovik::file_manager
