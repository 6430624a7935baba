// The desktop trash and moves across file systems, with a scratch home and data folder. GLib
// reads HOME and XDG_DATA_HOME once per process, so this program sets them before anything
// else and has a process of its own.
#include "file_manager/file_operations.h"
#include "file_manager/preview.h"
#include "file_manager/roots_and_listing.h"
#include "file_manager/search_and_totals.h"
#include "file_manager/testing/as_json.h"
#include "file_manager/testing/scratch_tree.h"

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovik::file_manager {
namespace {

using nlohmann::json;
using testing::as_json;
using testing::exists_own;
using testing::read_all;
using testing::ScratchTree;

// main fills this in before any test runs, and every path helper below derives from it. It is
// empty during static initialisation, so no global may build a path from it.
std::string scratch_root;

// Has to stay the same folder that main exports as XDG_DATA_HOME; otherwise the helpers would look
// in one trash while GLib fills another.
std::string data_home() {
    return scratch_root + "/data";
}
// The trash is shared by all tests of this process and renames an item whose name is already
// taken, so a test that looks here needs a name no earlier test has trashed.
std::string trashed(const std::string& name) {
    return data_home() + "/Trash/files/" + name;
}
// The suffix is added to the whole name, extension included: "report.txt" has its record in
// info/report.txt.trashinfo.
std::string trash_record(const std::string& name) {
    return read_all(data_home() + "/Trash/info/" + name + ".trashinfo");
}

TEST(Trash, ItemsGoToTheTrashWithTheirRecords) {
    ScratchTree work(scratch_root);
    work.file("report.txt", "r");
    work.folder("folder");
    work.file("folder/inside", "i");
    // The count is of the paths passed in, not of what they contain: the folder and the file
    // inside it count as one, which with report.txt makes 2.
    EXPECT_EQ(*fm_trash({work.at("report.txt"), work.at("folder")}), (json{{"done", 2}}));
    EXPECT_FALSE(exists_own(work.at("report.txt")));
    EXPECT_FALSE(exists_own(work.at("folder")));
    EXPECT_EQ(read_all(trashed("report.txt")), "r");
    EXPECT_EQ(read_all(trashed("folder/inside")), "i");
    const auto record = trash_record("report.txt");
    EXPECT_TRUE(record.starts_with("[Trash Info]\n")) << record;
    // A trash record percent-encodes special characters in its path, so this plain text comparison
    // holds only while the scratch path has none.
    EXPECT_NE(record.find("Path=" + work.at("report.txt") + "\n"), std::string::npos) << record;
    EXPECT_NE(record.find("DeletionDate="), std::string::npos) << record;
    // An empty list is a success that did nothing, not an error.
    EXPECT_EQ(*fm_trash({}), (json{{"done", 0}}));
}

TEST(Trash, RelativePathsAndFailures) {
    ScratchTree work(scratch_root);
    work.file("relative.txt", "rel");
    work.file("first.txt", "1");
    // The working directory belongs to the whole process. It is put back right after the call and
    // before any check, so that a failing check cannot leave later tests running from the scratch
    // folder.
    const std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(work.root());
    auto relative = fm_trash({"relative.txt"});
    std::filesystem::current_path(cwd);
    EXPECT_EQ(*relative, (json{{"done", 1}}));
    EXPECT_EQ(read_all(trashed("relative.txt")), "rel");

    // Items go one by one in list order: first.txt is already in the trash when missing.txt fails,
    // and the error has to name the item that failed.
    auto failed = fm_trash({work.at("first.txt"), work.at("missing.txt")});
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().text().find("missing.txt"), std::string::npos)
        << failed.error().text();
    EXPECT_FALSE(exists_own(work.at("first.txt"))); // what went before the failure stays gone
    // The explicit length keeps the NUL inside the string; built from the literal alone, the path
    // would end at "a" and the test would ask about an ordinary missing file.
    EXPECT_EQ(fm_trash({std::string("a\0b", 3)}).error().text(), "Invalid argument (os error 22)");
    // An empty path must not be taken for the current folder.
    EXPECT_EQ(fm_trash({""}).error().text(), "No such file or directory (os error 2)");
}

TEST(Trash, DotDotAfterALinkIsTheLinkTargetsParent) {
    // The system reads "x/link/.." as the parent of where the link leads, not as "x": the item
    // the path names is the one that goes, and the one that only looks like it stays.
    ScratchTree work(scratch_root);
    work.folder("x");
    work.folder("elsewhere/dir");
    // With this link, "x/link/.." leads to "elsewhere", while tidying the text alone would give
    // "x". A lookalike.txt in both places lets either reading find a file.
    work.link("x/link", work.at("elsewhere/dir"));
    work.file("x/lookalike.txt", "stays");
    work.file("elsewhere/lookalike.txt", "named");
    // The count would be 1 under the wrong reading too, so only the checks after it tell which of
    // the two files went.
    EXPECT_EQ(*fm_trash({work.at("x/link/../lookalike.txt")}), (json{{"done", 1}}));
    EXPECT_EQ(read_all(work.at("x/lookalike.txt")), "stays");
    EXPECT_FALSE(exists_own(work.at("elsewhere/lookalike.txt")));
    // The record holds the resolved location, so that a restore does not depend on the link still
    // being there.
    EXPECT_NE(trash_record("lookalike.txt").find("Path=" + work.at("elsewhere/lookalike.txt")),
              std::string::npos);
    // A path without a final name of its own is the folder it resolves to.
    work.folder("elsewhere/dir/inner");
    // "x/link/inner" is elsewhere/dir/inner, so its ".." is elsewhere/dir: the target folder goes,
    // and neither "inner" alone nor the link is what was named.
    EXPECT_EQ(*fm_trash({work.at("x/link/inner/..")}), (json{{"done", 1}}));
    EXPECT_FALSE(exists_own(work.at("elsewhere/dir")));
    // The link now leads nowhere, so this holds only because exists_own looks at the link itself
    // rather than at its target.
    EXPECT_TRUE(exists_own(work.at("x/link")));
}

TEST(Trash, APathLongerThanTheSystemTakesWholeIsRefusedAndStays) {
    // GIO names the item by its whole path, which the system refuses beyond 4,096 bytes.
    ScratchTree work(scratch_root);
    // 200 bytes fit the usual 255-byte limit for one name, while 25 levels of "/" plus the name
    // add 25 × 201 = 5,025 bytes, past the limit for a whole path.
    const std::string name(200, 'n');
    std::string path = work.root();
    int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // Each level is made relative to the descriptor of the one above, because a call given the
    // whole path would be refused before the tree is deep enough. A failed open ends the loop and
    // is caught by the check after it.
    for (int i = 0; i < 25 && fd >= 0; ++i) {
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        const int inner = ::openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        // The parent is closed once its child is open, so one descriptor is held between rounds
        // however deep the tree gets.
        fd = inner;
        path += "/" + name;
    }
    ASSERT_GE(fd, 0);
    const int item = ::openat(fd, "item.txt", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ::close(fd);
    ASSERT_GE(item, 0);
    ASSERT_EQ(::write(item, "kept\n", 5), 5);
    ::close(item);
    path += "/item.txt";
    auto trashed_long = fm_trash({path});
    ASSERT_FALSE(trashed_long.ok());
    EXPECT_EQ(trashed_long.error().text(), "File name too long (os error 36)");
    // Reading the same path back shows that the refused item is still in place, and also that the
    // preview can reach a file whose path is too long for a single call.
    EXPECT_EQ(*fm_preview(path),
              (json{{"kind", "text"}, {"text", "kept\n"}, {"truncated", false}}));
    ::system(("rm -rf '" + work.at(name) + "'").c_str());
}

TEST(Move, AcrossFileSystemsCopiesThenTrashesTheSource) {
    // On a single file system a plain rename would do the move, and the copying this test is about
    // would never run.
    if (!testing::shm_is_another_file_system(scratch_root))
        GTEST_SKIP() << "needs /dev/shm on a file system of its own";
    ScratchTree work(scratch_root), other("/dev/shm");
    work.file("moving.txt", "m");
    work.folder("tree/deeper");
    work.file("tree/deeper/leaf", "l");
    // Takes the destination name beforehand, to show that a move neither overwrites a file nor
    // fails on it.
    other.file("moving.txt", "in the way");
    EXPECT_EQ(*fm_move({work.at("moving.txt"), work.at("tree")}, other.root()),
              (json{{"done", 2}}));
    EXPECT_EQ(read_all(other.at("moving.txt")), "in the way");
    // The number goes before the extension, and counting starts at 2 because the existing file is
    // the first.
    EXPECT_EQ(read_all(other.at("moving (2).txt")), "m");
    EXPECT_EQ(read_all(other.at("tree/deeper/leaf")), "l");
    EXPECT_FALSE(exists_own(work.at("moving.txt")));
    EXPECT_FALSE(exists_own(work.at("tree")));
    // The trash keeps the source under the name it had, not under the "(2)" name its copy was
    // given.
    EXPECT_EQ(read_all(trashed("moving.txt")), "m");
    EXPECT_EQ(read_all(trashed("tree/deeper/leaf")), "l");
}

TEST(Move, OffAFileSystemWithoutATrashRemovesTheSourcesOnceCopied) {
    if (!testing::shm_is_another_file_system(scratch_root))
        GTEST_SKIP() << "needs /dev/shm on a file system of its own";
    ScratchTree work(scratch_root), shm("/dev/shm");
    shm.file("shm-first.txt", "1");
    shm.folder("shm-tree/deeper");
    shm.file("shm-tree/deeper/leaf", "l");
    // A link with no target can only arrive if the copy recreates the link itself; following it
    // would fail.
    shm.link("shm-tree/gone", "nowhere");
    shm.file("shm-last.txt", "3");
    // The outcome depends on the source having no trash, so the type is confirmed first. grep -x
    // wants the whole line to match, and the pipeline's status is that of grep.
    ASSERT_EQ(::system(("stat -f -c %T " + shm.root() + " | grep -qx tmpfs").c_str()), 0);

    EXPECT_EQ(*fm_move({shm.at("shm-first.txt"), shm.at("shm-tree"), shm.at("shm-last.txt")},
                       work.root()),
              (json{{"done", 3}}));
    EXPECT_EQ(read_all(work.at("shm-first.txt")), "1");
    EXPECT_EQ(read_all(work.at("shm-tree/deeper/leaf")), "l");
    EXPECT_EQ(std::filesystem::read_symlink(work.at("shm-tree/gone")), "nowhere");
    EXPECT_EQ(read_all(work.at("shm-last.txt")), "3");
    for (const char* name : {"shm-first.txt", "shm-tree", "shm-last.txt"}) {
        EXPECT_FALSE(exists_own(shm.at(name))) << name;
        // Gone from the source and absent from the trash as well: these were deleted outright, so
        // the copies checked above are all that is left of them.
        EXPECT_FALSE(exists_own(trashed(name))) << name;
    }

    // A link the copy passes over (back up the tree) would be lost: the source stays.
    shm.folder("shm-looping/sub");
    // From shm-looping/sub, ".." is shm-looping itself, so following the link would go round for
    // ever.
    shm.link("shm-looping/sub/up", "..");
    auto looping = fm_move({shm.at("shm-looping")}, work.root());
    ASSERT_FALSE(looping.ok());
    // The link was not copied and so is not deleted, which leaves "sub" not empty; removing the
    // folder then stops with this error instead of losing the link.
    EXPECT_EQ(looping.error().text(), "Directory not empty (os error 39)");
    EXPECT_EQ(std::filesystem::read_symlink(shm.at("shm-looping/sub/up")), "..");
}

TEST(Move, ASourceThatCannotGoIsRefusedBeforeAnythingIsCopied) {
    if (!testing::shm_is_another_file_system(scratch_root))
        GTEST_SKIP() << "needs /dev/shm on a file system of its own";
    ScratchTree work(scratch_root), shm("/dev/shm");
    work.folder("locked");
    work.file("locked/item.txt", "i");
    // An immutable folder: not even root may take an item out of it.
    if (::system(("chattr +i '" + work.at("locked") + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "needs chattr +i on the scratch file system";
    // The result is only stored here, because the immutable flag has to come off before the first
    // check: an ASSERT that returned early would leave a folder that cannot be cleaned up.
    auto moved = fm_move({work.at("locked/item.txt")}, shm.root());
    ::system(("chattr -i '" + work.at("locked") + "'").c_str());
    ASSERT_FALSE(moved.ok());
    EXPECT_EQ(moved.error().text(), "Operation not permitted (os error 1)");
    // No copy was left behind, so the refusal came before the copying and not from a failed
    // removal after it.
    EXPECT_FALSE(exists_own(shm.at("item.txt")));
    EXPECT_EQ(read_all(work.at("locked/item.txt")), "i");
}

TEST(PathText, ANameThatReadsAsTwoItemsIsRefusedByEveryCommand) {
    // "a\xff" is shown to the page as "a\uFFFD", which is also the name of the other item: the
    // page's text cannot say which is meant.
    ScratchTree work(scratch_root);
    // These three bytes are U+FFFD in UTF-8, the character that stands in for bytes that cannot be
    // decoded. The byte 0xff never occurs in valid UTF-8, so the two files differ on disk but read
    // alike.
    const std::string shown = "a\xef\xbf\xbd";
    work.file("a\xff", "invalid");
    work.file(shown, "valid");
    // The same clash between folders, for paths where the unclear name is a parent and not the
    // last part.
    work.folder("d\xfe");
    work.folder("d\xef\xbf\xbd");
    work.file("d\xef\xbf\xbd/inner.txt", "in");
    work.folder("to");
    ScratchTree empty;
    const char* saved = std::getenv("PATH");
    // Copied into a string, because the pointer getenv gave may no longer be valid after setenv
    // changes the variable.
    const std::string saved_path = saved ? saved : "";
    ::setenv("PATH", empty.root().c_str(), 1); // fm_open starts nothing either way
    // "file" is unclear in its last part; "below" has a clear last part under an unclear folder.
    // Both have to be refused.
    const std::string file = work.at(shown), below = work.at("d\xef\xbf\xbd/inner.txt");
    const struct {
        const char* command;
        std::function<Result<json>()> call;
    } rows[] = {
        {"fm_list", [&] { return as_json(fm_list(work.at("d\xef\xbf\xbd"))); }},
        {"fm_search", [&] { return as_json(fm_search(work.at("d\xef\xbf\xbd"), "", 10)); }},
        {"fm_props", [&] { return fm_props(file); }},
        {"fm_preview", [&] { return fm_preview(file); }},
        {"fm_open", [&] { return fm_open(file); }},
        {"fm_new_file", [&] { return fm_new_file(work.at("d\xef\xbf\xbd/new.txt")); }},
        {"fm_mkdir", [&] { return fm_mkdir(work.at("d\xef\xbf\xbd/new")); }},
        {"fm_rename", [&] { return fm_rename(file, "b"); }},
        {"fm_rename onto", [&] { return fm_rename(work.at("to"), shown); }},
        {"fm_move", [&] { return fm_move({file}, work.at("to")); }},
        {"fm_move into", [&] { return fm_move({work.at("to")}, work.at("d\xef\xbf\xbd")); }},
        {"fm_copy", [&] { return fm_copy({below}, work.at("to")); }},
        {"fm_trash",
         [&] {
             // "to" is clear and comes first, yet it must still exist afterwards: unclear names
             // are looked for in the whole list before anything is trashed, unlike a missing item,
             // which is noticed only when its turn comes.
             return fm_trash({work.at("to"), file});
         }},
    };
    // The lambdas hold references to the locals above and run only here; the trace names the
    // command in a failure, since all rows share these checks.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        auto result = row.call();
        ASSERT_FALSE(result.ok()) << result->dump();
        EXPECT_EQ(result.error().text(), "Invalid argument (os error 22)");
    }
    ::setenv("PATH", saved_path.c_str(), 1);
    EXPECT_EQ(read_all(work.at("a\xff")), "invalid");
    EXPECT_EQ(read_all(file), "valid");
    EXPECT_EQ(read_all(below), "in");
    EXPECT_TRUE(exists_own(work.at("to")));
    // An empty "to" shows that neither the move nor the copy put anything there before being
    // refused.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work.at("to")),
                            std::filesystem::directory_iterator()),
              0);

    // With one item of that text there is nothing to confuse.
    ::unlink(work.at("a\xff").c_str());
    // The very text refused above is accepted now, so the refusal depends on what is in the folder
    // and not on the character itself.
    EXPECT_EQ(*fm_trash({file}), (json{{"done", 1}}));
    EXPECT_FALSE(exists_own(file));
}

} // namespace
} // namespace tovik::file_manager

int main(int argc, char** argv) {
    // mkdtemp replaces the six X characters in this string itself, so afterwards it holds the real
    // folder name. Status 2 on failure stays distinct from the 1 that failed tests give.
    std::string pattern = std::filesystem::temp_directory_path() / "tovik-trash-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return 2;
    tovik::file_manager::scratch_root = pattern;
    std::filesystem::create_directories(pattern + "/home");
    ::setenv("HOME", (pattern + "/home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (pattern + "/data").c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    // The status is kept rather than returned at once, so that the scratch folder can be removed
    // after the last test has used it.
    const int status = RUN_ALL_TESTS();
    // With an error code, remove_all reports a failed clean-up here instead of throwing, and the
    // test status still reaches the caller.
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
    return status;
}
