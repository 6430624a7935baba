// Creating, renaming, moving, copying and opening, on a scratch tree: nothing that is already
// there is ever replaced, emptied or written into.
#include "file_manager/file_operations.h"
#include "file_manager/testing/scratch_tree.h"
#include "file_manager/testing/tool_output.h"
#include "platform/files/file_changes.h"

#include <barrier>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

namespace tovik::file_manager {
namespace {

using nlohmann::json;
using testing::exists_own;
using testing::read_all;
using testing::ScratchTree;
using testing::tool_output;

const std::string invalid_argument = "Invalid argument (os error 22)";
// Repeats the constant that file_operations.cpp keeps to itself; the two must stay the same.
const std::string name_taken = "a file with this name already exists";

// A success is turned into text as well, so a test that expected a refusal fails showing the
// answer it got instead of reading an error that is not there.
std::string error_of(const Result<json>& result) {
    return result ? "<ok " + result->dump() + ">" : result.error().text();
}

// Numbering starts at 2, the plain name counting as number 1.
TEST(UniquePath, NumbersUntilANameIsFree) {
    ScratchTree tree;
    EXPECT_EQ(unique_path(tree.at("New.txt")), tree.at("New.txt"));
    tree.file("New.txt");
    EXPECT_EQ(unique_path(tree.at("New.txt")), tree.at("New (2).txt"));
    tree.file("New (2).txt");
    EXPECT_EQ(unique_path(tree.at("New.txt")), tree.at("New (3).txt"));
    // A dangling link is nothing to unique_path.
    tree.link("gone.txt", "nowhere");
    // The existence check follows links, so a link without a target looks free. Creating there is
    // another matter, as the next test shows.
    EXPECT_EQ(unique_path(tree.at("gone.txt")), tree.at("gone.txt"));
}

TEST(NewFileAndFolder, CreateUnderTheNextFreeName) {
    ScratchTree tree;
    tree.file("New.txt", "keep me");
    auto created = fm_new_file(tree.at("New.txt"));
    EXPECT_EQ(*created, (json{{"path", tree.at("New (2).txt")}}));
    EXPECT_EQ(*fm_new_file(tree.at("New.txt")), (json{{"path", tree.at("New (3).txt")}}));
    EXPECT_EQ(read_all(tree.at("New.txt")), "keep me");
    EXPECT_EQ(read_all(tree.at("New (2).txt")), "");

    // A dangling link at the name is not written through: the next name is used.
    tree.link("link.txt", tree.at("target-not-yet"));
    // claim_free_name takes link.txt for free and tries it; the create then fails with "File
    // exists" because of the link itself, which sends the loop on to number 2.
    EXPECT_EQ(*fm_new_file(tree.at("link.txt")), (json{{"path", tree.at("link (2).txt")}}));
    EXPECT_FALSE(exists_own(tree.at("target-not-yet")));

    tree.folder("New folder");
    EXPECT_EQ(*fm_mkdir(tree.at("New folder")), (json{{"path", tree.at("New folder (2)")}}));
    // fm_mkdir makes a and a/b on the way to c.
    EXPECT_EQ(*fm_mkdir(tree.at("a/b/c")), (json{{"path", tree.at("a/b/c")}}));
    EXPECT_TRUE(exists_own(tree.at("a/b/c")));

    // fm_new_file, unlike fm_mkdir, makes no folders above the file. The error is not "File
    // exists", so the loop ends at the first name instead of trying thousands more.
    EXPECT_EQ(error_of(fm_new_file(tree.at("missing-folder/x.txt"))),
              "No such file or directory (os error 2)");
    // A next name that cannot be made is that failure, not the folder already there (a name
    // of 252 bytes exists; with " (2)" added it is longer than any name may be).
    const std::string long_name(252, 'n');
    tree.folder(long_name);
    // 252 bytes plus the 4 of " (2)" make 256, one over Linux's limit of 255. The failure is a
    // system error and not the "every name is taken" message, so fm_mkdir does not answer with the
    // existing folder.
    EXPECT_EQ(error_of(fm_mkdir(tree.at(long_name))), "File name too long (os error 36)");
    tree.file(long_name + ".t");
    // The number goes before the extension: 252 + 4 + 2 makes 258 bytes, though the name as given,
    // at 254, still fits.
    EXPECT_EQ(error_of(fm_new_file(tree.at(long_name + ".t"))), "File name too long (os error 36)");
    // The explicit length of 3 keeps the zero byte in the string; built from the bare literal, it
    // would end after "x".
    EXPECT_EQ(error_of(fm_new_file(std::string("x\0y", 3))), invalid_argument);
    EXPECT_EQ(error_of(fm_mkdir(std::string("x\0y", 3))), invalid_argument);
}

TEST(NewFileAndFolder, NoFolderBelowAFileOrADanglingLink) {
    // Nothing can be made below these, whatever the name: the answer comes at once, and no
    // numbered name is made or tried beside them.
    ScratchTree tree;
    tree.file("plain", "p");
    tree.link("dangling", "nowhere");
    tree.folder("holder");
    tree.file("holder/file", "f");
    for (const char* below : {"plain/new", "dangling/new", "holder/file/a/b"}) {
        SCOPED_TRACE(below);
        // In the last row it is a folder above the wanted one, holder/file/a, that cannot be made.
        // As the error is not "File exists", claim_free_name gives up on the first name.
        EXPECT_EQ(error_of(fm_mkdir(tree.at(below))), "Not a directory (os error 20)");
    }
    EXPECT_EQ(read_all(tree.at("plain")), "p");
    EXPECT_FALSE(exists_own(tree.at("nowhere")));
    // The three are plain, dangling and holder. The iterator does not descend, so a numbered name
    // made beside them would raise the count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.root()),
                            std::filesystem::directory_iterator()),
              3);
    // An empty path names no folder, the working one neither.
    for (auto* make : {&fm_new_file, &fm_mkdir}) {
        auto made = make("");
        ASSERT_FALSE(made.ok());
        EXPECT_EQ(made.error().text(), "No such file or directory (os error 2)");
    }
}

// Both threads can see "New (2).txt" as free. One creates it, the other is told "File exists" and
// goes on to "New (3).txt". Many rounds, each in a fresh folder, give the two calls more chances
// to overlap.
TEST(NewFileAndFolder, RacingCreatesOfOneNameBothSucceedApart) {
    ScratchTree tree;
    for (int round = 0; round < 50; ++round) {
        const std::string folder = tree.folder("round" + std::to_string(round));
        tree.file("round" + std::to_string(round) + "/New.txt", "existing");
        // Neither thread goes on until both have arrived, which brings the two creates as close
        // together as possible.
        std::barrier start(2);
        // Each thread writes its own slot and the slots are read after both joins, so no lock is
        // needed.
        Result<json> results[2] = {json(), json()};
        auto create = [&](int i) {
            start.arrive_and_wait();
            results[i] = fm_new_file(folder + "/New.txt");
        };
        std::thread first(create, 0), second(create, 1);
        first.join();
        second.join();
        ASSERT_TRUE(results[0].ok() && results[1].ok()) << round;
        EXPECT_NE((*results[0])["path"], (*results[1])["path"]) << round;
        EXPECT_EQ(read_all(folder + "/New.txt"), "existing");
    }
}

TEST(Rename, NeverOntoAnExistingName) {
    ScratchTree tree;
    tree.file("a.txt", "A");
    tree.file("b.txt", "B");
    // The empty name, then one name for each of the nine characters in refused_in_names.
    for (const char* bad : {"", "x/y", "x\\y", "x:y", "x*y", "x?y", "x\"y", "x<y", "x>y", "x|y"})
        EXPECT_EQ(error_of(fm_rename(tree.at("a.txt"), bad)), "invalid name") << bad;
    EXPECT_EQ(error_of(fm_rename(tree.at("a.txt"), "b.txt")), name_taken);
    // ".." holds no refused character, but the resulting path names the folder above, which
    // exists, so the check for a taken name stops it.
    EXPECT_EQ(error_of(fm_rename(tree.at("a.txt"), "..")), name_taken);
    // The zero byte is caught by the path check, which runs before the test for refused
    // characters; hence the system's text and not "invalid name".
    EXPECT_EQ(error_of(fm_rename(tree.at("a.txt"), std::string("c\0d", 3))), invalid_argument);
    // Quotes, brackets, "#" and spaces mean something to a shell but are ordinary in a file name.
    EXPECT_EQ(*fm_rename(tree.at("a.txt"), "it's (1) #a, ok.txt"),
              (json{{"path", tree.at("it's (1) #a, ok.txt")}}));
    EXPECT_EQ(read_all(tree.at("b.txt")), "B");
    // new.txt is free, so the request gets as far as the rename itself, which reports the missing
    // source.
    EXPECT_EQ(error_of(fm_rename(tree.at("gone.txt"), "new.txt")),
              "No such file or directory (os error 2)");

    // The last moment: a name that appears after every check is still not replaced.
    tree.file("c.txt", "C");
    // Calling rename_no_replace directly goes past fm_rename's own existence check, as if b.txt
    // had appeared just after it. fm_rename turns this same error into its "already exists" text.
    auto late = files::rename_no_replace(tree.at("c.txt"), tree.at("b.txt"));
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(late.error().text(), "File exists (os error 17)");
    EXPECT_EQ(read_all(tree.at("b.txt")), "B");
    EXPECT_EQ(read_all(tree.at("c.txt")), "C");
}

TEST(Move, IntoAFolderUnderAFreeName) {
    ScratchTree tree;
    tree.folder("from");
    tree.folder("to");
    tree.file("from/a.txt", "moved");
    tree.file("to/a.txt", "already here");
    tree.folder("from/sub");
    tree.file("from/sub/inner", "i");
    // Each source gets its own free name: a.txt is taken in `to` and becomes "a (2).txt", while
    // sub keeps its name and brings its contents along.
    EXPECT_EQ(*fm_move({tree.at("from/a.txt"), tree.at("from/sub")}, tree.at("to")),
              (json{{"done", 2}}));
    EXPECT_EQ(read_all(tree.at("to/a.txt")), "already here");
    EXPECT_EQ(read_all(tree.at("to/a (2).txt")), "moved");
    EXPECT_EQ(read_all(tree.at("to/sub/inner")), "i");
    EXPECT_FALSE(exists_own(tree.at("from/a.txt")));
    // No sources is a success with nothing done, not an error.
    EXPECT_EQ(*fm_move({}, tree.at("to")), (json{{"done", 0}}));
}

TEST(MoveAndCopy, RefusalsAndFailures) {
    ScratchTree tree;
    tree.folder("data/archive");
    tree.folder("database");
    tree.file("data/file.txt", "f");
    tree.link("data-link", tree.at("data"));
    const struct {
        bool move;
        std::vector<std::string> sources;
        std::string dest;
        std::string error;
    } rows[] = {
        {true, {"/"}, tree.at("database"), "bad source"},
        {true, {tree.at("data")}, tree.at("data/archive"), "cannot move a folder into itself"},
        {false, {tree.at("data")}, tree.at("data/archive"), "cannot copy a folder into itself"},
        {false, {tree.at("data")}, tree.at("data"), "cannot copy a folder into itself"},
        // Other spellings of a place inside the folder: by identity.
        {false,
         {tree.at("data")},
         tree.at("data-link/archive"),
         "cannot copy a folder into itself"},
        {false,
         {tree.at("database/../data")},
         tree.at("data/archive/new"),
         "cannot copy a folder into itself"},
        {false,
         {tree.at("data-link")},
         tree.at("data/archive"),
         "cannot copy a folder into itself"},
        {true, {tree.at("missing")}, tree.at("database"), "No such file or directory (os error 2)"},
        {true,
         {tree.at("data/file.txt")},
         tree.at("no-such-folder"),
         "No such file or directory (os error 2)"},
        {false, {tree.at("data/file.txt")}, std::string("x\0", 2), invalid_argument},
        {true, {std::string("x\0/a", 4)}, tree.at("database"), invalid_argument},
    };
    // The rows share one tree and rely on each refusal leaving it as it was. "/" is a bad source
    // because it has no final name to use in the destination. For data/archive/new, which does not
    // exist, the nearest existing folder above it, data/archive, is what shows the destination to
    // lie inside the source.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.sources.front() + " -> " + row.dest);
        auto result = row.move ? fm_move(row.sources, row.dest) : fm_copy(row.sources, row.dest);
        EXPECT_EQ(error_of(result), row.error);
    }
    // Nothing was copied or moved by any refusal, and components, not text, are compared.
    EXPECT_TRUE(exists_own(tree.at("data/file.txt")));
    // This is where a copy or move of data into its own archive folder would have landed.
    EXPECT_FALSE(exists_own(tree.at("data/archive/data")));
    EXPECT_EQ(*fm_move({tree.at("data")}, tree.at("database")), (json{{"done", 1}}));
    EXPECT_TRUE(exists_own(tree.at("database/data/file.txt")));
}

TEST(Copy, FollowsLinksButNeverLoopsOrReadsSpecialFiles) {
    ScratchTree tree;
    tree.folder("src/sub");
    tree.folder("linked");
    tree.file("linked/shared.txt", "s");
    tree.file("src/a.txt", "a");
    tree.file("src/sub/b.txt", "b");
    tree.link("src/sub/up", "..");                 // back up the tree
    tree.link("src/to-linked", tree.at("linked")); // a folder elsewhere: copied as a folder
    tree.link("src/file-link", "a.txt");
    tree.folder("dest");
    tree.link("src/into-dest", tree.at("dest")); // into the copy being made

    // The links passed over on the way do not make a copy fail; a move that has to copy would keep
    // its source in such a case.
    EXPECT_EQ(*fm_copy({tree.at("src")}, tree.at("dest")), (json{{"done", 1}}));
    EXPECT_EQ(read_all(tree.at("dest/src/a.txt")), "a");
    EXPECT_EQ(read_all(tree.at("dest/src/sub/b.txt")), "b");
    EXPECT_EQ(read_all(tree.at("dest/src/file-link")), "a");
    EXPECT_EQ(read_all(tree.at("dest/src/to-linked/shared.txt")), "s");
    // `up` leads to src, which the walk is inside at that moment, so it is left out altogether.
    // That test comes before the one for folders above the source, which would have kept it as a
    // link.
    EXPECT_FALSE(exists_own(tree.at("dest/src/sub/up")));
    // dest itself is neither above src nor made by the copy, so into-dest is entered and becomes a
    // folder. The src found in it is the copy's own target, recorded as made, and the walk stops
    // there.
    EXPECT_FALSE(exists_own(tree.at("dest/src/into-dest/src")));

    // A second copy takes the next free name; the first is left as it is.
    EXPECT_EQ(*fm_copy({tree.at("src/a.txt"), tree.at("src/a.txt")}, tree.at("dest/src")),
              (json{{"done", 2}}));
    EXPECT_EQ(read_all(tree.at("dest/src/a (2).txt")), "a");
    EXPECT_EQ(read_all(tree.at("dest/src/a (3).txt")), "a");

    // The copy keeps the permission bits but not set-user-id, set-group-id or sticky: a copy
    // made by another user, root above all, must not run as that user.
    tree.file("tool", "#!/bin/sh\n", 06755);
    tree.file("private", "p", 01600);
    EXPECT_EQ(*fm_copy({tree.at("tool"), tree.at("private")}, tree.at("dest")),
              (json{{"done", 2}}));
    for (const auto& [name, mode] : {std::pair{"tool", 0755}, std::pair{"private", 0600}}) {
        struct stat copied {};
        ASSERT_EQ(::stat(tree.at(std::string("dest/") + name).c_str(), &copied), 0) << name;
        // The mask 07777 takes in the three special bits as well, so one that survived would show:
        // 06755 has to come out as 0755 and 01600 as 0600.
        EXPECT_EQ(copied.st_mode & 07777, static_cast<mode_t>(mode)) << name;
    }

    // The type is checked before the file is opened; opening a FIFO for reading would wait until
    // something opened it for writing.
    tree.fifo("src-fifo");
    EXPECT_EQ(error_of(fm_copy({tree.at("src-fifo")}, tree.at("dest"))),
              "cannot copy a special file");
    tree.folder("with-device");
    // Links are followed, so the walk meets the device itself, whose data never ends. The refusal
    // comes midway, after the folder dest/with-device has been made, and that folder stays.
    tree.link("with-device/zero", "/dev/zero");
    EXPECT_EQ(error_of(fm_copy({tree.at("with-device")}, tree.at("dest"))),
              "cannot copy a special file");
    EXPECT_EQ(error_of(fm_copy({tree.at("missing")}, tree.at("dest"))),
              "No such file or directory (os error 2)");
}

// A path that is not a link, or is missing, gives the system's error in angle brackets instead of
// throwing, so a failed comparison says why.
std::string link_text(const std::string& path) {
    std::error_code error;
    const auto text = std::filesystem::read_symlink(path, error);
    return error ? "<" + error.message() + ">" : text.string();
}

TEST(Copy, LinksThatLeadNowhereStayLinksAsCpKeepsThem) {
    ScratchTree tree;
    tree.folder("src/inner");
    tree.file("src/inner/kept.txt", "k");
    tree.link("src/gone", "nowhere");
    tree.link("src/inner/gone-far", "/no/such/place/at/all");
    // A link to itself fails with a different error from one whose target is missing. Both take
    // the same branch in the copy: the target cannot be read, but the item itself is a link.
    tree.link("src/loop", "loop");
    tree.folder("dest");
    tree.folder("reference");
    // `cp -a` makes the reference the copied links are compared with, so their text has to be the
    // same to the letter.
    ASSERT_EQ(
        std::system(("cp -a '" + tree.at("src") + "' '" + tree.at("reference") + "'").c_str()), 0);

    EXPECT_EQ(*fm_copy({tree.at("src")}, tree.at("dest")), (json{{"done", 1}}));
    for (const char* link : {"gone", "inner/gone-far", "loop"}) {
        SCOPED_TRACE(link);
        EXPECT_EQ(link_text(tree.at(std::string("dest/src/") + link)),
                  link_text(tree.at(std::string("reference/src/") + link)));
    }
    EXPECT_EQ(read_all(tree.at("dest/src/inner/kept.txt")), "k");
}

TEST(Copy, LinksToFoldersAboveTheSourceStayLinks) {
    ScratchTree tree;
    tree.folder("outer/src/deep");
    tree.file("outer/sibling.txt", "s");
    tree.file("outer/src/deep/leaf", "l");
    tree.link("outer/src/deep/to-outer", tree.at("outer"));
    // A relative link counts from the folder that holds it: outer/src/../.. is the scratch tree's
    // root, two levels above the copied folder.
    tree.link("outer/src/up-two", "../..");
    tree.folder("dest");
    ASSERT_EQ(*fm_copy({tree.at("outer/src")}, tree.at("dest")), (json{{"done", 1}}));
    ASSERT_EQ(link_text(tree.at("dest/src/deep/to-outer")), tree.at("outer"));
    // The link's text is carried over unchanged, not rewritten for its new place.
    EXPECT_EQ(link_text(tree.at("dest/src/up-two")), "../..");
    EXPECT_EQ(read_all(tree.at("dest/src/deep/leaf")), "l");

    // What a Wine prefix holds: the copy does not set off through the whole file system.
    tree.folder("prefix/dosdevices");
    // The root folder is above every source, so this link is caught by the same rule as to-outer;
    // followed, it would pull in everything the system holds.
    tree.link("prefix/dosdevices/z:", "/");
    tree.file("prefix/system.reg", "r");
    EXPECT_EQ(*fm_copy({tree.at("prefix")}, tree.at("dest")), (json{{"done", 1}}));
    EXPECT_EQ(link_text(tree.at("dest/prefix/dosdevices/z:")), "/");
    EXPECT_EQ(read_all(tree.at("dest/prefix/system.reg")), "r");
}

TEST(Copy, KeepsTheModifiedTimeAndTheHoles) {
    ScratchTree tree;
    tree.folder("dest");
    const std::string sparse = tree.file("sparse");
    // This sets a length of 1 GiB without writing data, so the file is one single hole.
    ASSERT_EQ(std::system(("truncate -s 1G '" + sparse + "'").c_str()), 0);
    // Data, a hole of 64 MiB, data, and a hole at the end.
    const std::string mixed = tree.file("mixed", "head");
    const int fd = ::open(mixed.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "tail", 4, 64 << 20), 4);
    // The length goes to 80 MiB with the last data just past 64 MiB, which leaves a final hole of
    // nearly 16 MiB. No data follows it, so a copy has to set the length itself.
    ASSERT_EQ(::ftruncate(fd, 80 << 20), 0);
    ::close(fd);
    // The times are set after the last write, which would otherwise replace them. The nanoseconds
    // make a copy that keeps whole seconds alone fail.
    tree.set_modified("sparse", 1'000'000'000, 123'456'789);
    tree.set_modified("mixed", 1'500'000'000, 987'654'321);

    EXPECT_EQ(*fm_copy({sparse, mixed}, tree.at("dest")), (json{{"done", 2}}));
    for (const char* name : {"sparse", "mixed"}) {
        SCOPED_TRACE(name);
        const std::string from = tree.at(name), to = tree.at(std::string("dest/") + name);
        const auto stat_of = [](const std::string& path, const char* format) {
            return tool_output("stat -c '" + std::string(format) + "' '" + path + "'");
        };
        // %s is the length in bytes and %y the modified time, down to the nanosecond.
        EXPECT_EQ(stat_of(to, "%s %y"), stat_of(from, "%s %y"));
        // %b counts the blocks in use. The copy may use fewer than the source but not more, which
        // it would if holes were written out as zeros.
        EXPECT_LE(std::stoull(stat_of(to, "%b")), std::stoull(stat_of(from, "%b")));
        // Holes read as zeros, so cmp sees the same bytes whether or not a stretch is stored.
        EXPECT_EQ(std::system(("cmp -s '" + from + "' '" + to + "'").c_str()), 0);
    }
    EXPECT_EQ(tool_output("stat -c %b '" + tree.at("dest/sparse") + "'"), "0\n");

    // Files that report no true length: /proc none, /sys a page.
    for (const char* system_file : {"/proc/version", "/sys/devices/system/cpu/online"}) {
        SCOPED_TRACE(system_file);
        ScratchTree into;
        // /proc/version gives its length as 0 though it has text, so a copy that trusted the
        // reported length would come out empty.
        EXPECT_EQ(*fm_copy({system_file}, into.root()), (json{{"done", 1}}));
        const std::string name = std::filesystem::path(system_file).filename();
        EXPECT_EQ(read_all(into.at(name)), tool_output(std::string("cat ") + system_file));
    }
}

TEST(Open, HandsThePathToXdgOpenAsOneArgument) {
    ScratchTree bin;
    const std::string record = bin.at("record");
    // This script is found in place of the real xdg-open and writes each argument in its own
    // brackets, which shows where one ends. It writes under a temporary name and then renames, so
    // the record is complete as soon as it appears.
    bin.file("xdg-open",
             "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > '" + record +
                 ".tmp'\nmv '" + record + ".tmp' '" + record + "'\n",
             0755);
    const char* saved = std::getenv("PATH");
    // The text is copied before PATH is changed, since setenv may invalidate the pointer getenv
    // gave. /usr/bin and /bin stay in the new PATH because the script needs mv.
    const std::string saved_path = saved ? saved : "";
    ::setenv("PATH", (bin.root() + ":/usr/bin:/bin").c_str(), 1);
    // A relative path that starts with "-" gets "./" in front, so xdg-open cannot take it for an
    // option; an absolute one needs no change. "$(c)" arrives as written because no shell reads
    // the path.
    const struct {
        std::string path;
        std::string argv;
    } rows[] = {
        {"-n", "[./-n]"},
        {"--help me; rm x", "[./--help me; rm x]"},
        {"/abs/-x", "[/abs/-x]"},
        {"a b $(c)", "[a b $(c)]"},
    };
    for (const auto& row : rows) {
        ::unlink(record.c_str());
        EXPECT_EQ(*fm_open(row.path), json(nullptr));
        // The opener runs on its own, so its record is waited for. The previous row's record was
        // removed first, or the wait would end on the old one.
        ASSERT_TRUE(testing::wait_for_file(record)) << row.path;
        EXPECT_EQ(read_all(record), row.argv);
    }
    ScratchTree empty;
    ::setenv("PATH", empty.root().c_str(), 1);
    // The missing file here is xdg-open, not "x": the rows above open names that do not exist
    // either and succeed.
    EXPECT_EQ(error_of(fm_open("x")), "No such file or directory (os error 2)");
    // The path check comes before the search for the program, so the zero byte is reported even
    // though there is no xdg-open to find.
    EXPECT_EQ(error_of(fm_open(std::string("x\0", 2))), invalid_argument);
    ::setenv("PATH", saved_path.c_str(), 1);
}

} // namespace
} // namespace tovik::file_manager
