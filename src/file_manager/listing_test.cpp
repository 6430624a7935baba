// Entries, listing order, roots and folder totals on a tree made for each test.
#include "file_manager/file_entry.h"
#include "file_manager/roots_and_listing.h"
#include "file_manager/search_and_totals.h"
#include "file_manager/testing/as_json.h"
#include "file_manager/testing/scratch_tree.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace tovik::file_manager {
namespace {

using nlohmann::json;
using testing::as_json;
using testing::ScratchTree;

// Files, folders, hidden names, links of every kind, a FIFO, a read-only file and names in
// Persian and with bytes that are not UTF-8.
void make_fixture(const ScratchTree& tree) {
    // By raw bytes "Beta" would come before "alpha", since capitals have the lower codes. The rows
    // below want "alpha" first, so this pair shows that the listing lower-cases names before it
    // compares them.
    tree.folder("Beta");
    tree.folder("alpha");
    tree.file("alpha/inner.txt", "12345");
    tree.file("b.txt", "hello");
    tree.file("A.txt");
    tree.file(".env", "X=1");
    tree.file("photo.JPG", "jpg");
    tree.file("notes.", "n");
    tree.file("archive.tar.gz", "gz");
    tree.file("گزارش.PDF", "pdf!");
    // The dot ends the hex escape, so the name holds the single byte 0xff, which no UTF-8 text
    // contains. The listing shows it as U+FFFD, the bytes ef bf bd.
    tree.file("bad\xff.txt", "b");
    tree.file("readonly.txt", "ro", 0444);
    tree.link("link-to-file", "b.txt");
    tree.link("link-to-dir", "alpha");
    // Neither this link nor "loop" can be resolved, so their rows expect the link's own length,
    // the bytes of its target text: 14 for "missing-target" and 4 for "loop".
    tree.link("dangling", "missing-target");
    tree.link("loop", "loop");
    tree.fifo("fifo");
    tree.set_modified("b.txt", 1'000'000'000);
    tree.set_modified("A.txt", -5);              // before 1970
    tree.set_modified("notes.", 0, 900'000'000); // 00:00:00.9
    // Creating an entry in a folder updates the folder's modification time, so this must come
    // after alpha/inner.txt is written. A file added to alpha later would break the rows for
    // "alpha" and "link-to-dir".
    tree.set_modified("alpha", 1'600'000'000);
}

// Birth time in whole seconds, read without following a link, so a link gives its own time. The
// result is 0 when the call fails, when the file system keeps no birth time, or when the time lies
// before 1970.
std::uint64_t birth_of(const std::string& path) {
    struct statx info {};
    // The call can succeed without filling in the birth time, so the mask has to be checked as
    // well as the return value.
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &info) != 0 ||
        (info.stx_mask & STATX_BTIME) == 0)
        return 0;
    // A negative count cast to an unsigned type would wrap round to a huge number, hence the clamp
    // to 0.
    return info.stx_btime.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(info.stx_btime.tv_sec);
}

TEST(FmList, OrderAndEveryEntryField) {
    ScratchTree tree;
    make_fixture(tree);
    auto listed = as_json(fm_list(tree.root()));
    ASSERT_TRUE(listed.ok()) << listed.error().text();
    EXPECT_EQ((*listed)["path"], tree.root());
    EXPECT_EQ((*listed)["parent"], std::filesystem::path(tree.root()).parent_path().string());

    // Rows stand in the expected order: folders first, with the link to a folder among them, then
    // the rest by lower-cased bytes. "A.txt" precedes "archive.tar.gz" and "b.txt" precedes the
    // "bad" name because "." sorts below letters. The Persian name comes last because its bytes
    // are above ASCII.
    const struct {
        std::string name;
        bool dir;
        std::uint64_t size;
        std::uint64_t modified; // 0 where the row does not pin it
        bool hidden, link, readonly;
        std::string ext;
        std::string target; // whose birth time `created` shows
    } rows[] = {
        {"alpha", true, 0, 1'600'000'000, false, false, false, "", "alpha"},
        {"Beta", true, 0, 0, false, false, false, "", "Beta"},
        {"link-to-dir", true, 0, 1'600'000'000, false, true, false, "", "alpha"},
        {".env", false, 3, 0, true, false, false, "", ".env"},
        {"A.txt", false, 0, 0, false, false, false, "txt", "A.txt"},
        {"archive.tar.gz", false, 2, 0, false, false, false, "gz", "archive.tar.gz"},
        {"b.txt", false, 5, 1'000'000'000, false, false, false, "txt", "b.txt"},
        {"bad\xef\xbf\xbd.txt", false, 1, 0, false, false, false, "txt", "bad\xff.txt"},
        {"dangling", false, 14, 0, false, true, false, "", "dangling"},
        {"fifo", false, 0, 0, false, false, false, "", "fifo"},
        {"link-to-file", false, 5, 1'000'000'000, false, true, false, "", "b.txt"},
        {"loop", false, 4, 0, false, true, false, "", "loop"},
        {"notes.", false, 1, 0, false, false, false, "", "notes."},
        {"photo.JPG", false, 3, 0, false, false, false, "jpg", "photo.JPG"},
        {"readonly.txt", false, 2, 0, false, false, true, "txt", "readonly.txt"},
        {"گزارش.PDF", false, 4, 0, false, false, false, "pdf", "گزارش.PDF"},
    };
    const auto& entries = (*listed)["entries"];
    // Must stop the test on a mismatch: reading past the end of a const JSON array with [] is
    // undefined.
    ASSERT_EQ(entries.size(), std::size(rows)) << entries.dump(1);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        const auto& entry = entries[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(entry["name"], row.name);
        // The path carries the replaced text too, so for the ill-formed name it is not the path on
        // disk. That is why the row keeps the raw name separately in `target`.
        EXPECT_EQ(entry["path"], tree.root() + "/" + row.name);
        EXPECT_EQ(entry["dir"], row.dir);
        EXPECT_EQ(entry["size"], row.size);
        if (row.modified != 0) {
            EXPECT_EQ(entry["modified"], row.modified);
        }
        // A link that resolves shows the birth time of what it points to, while "dangling" and
        // "loop" show their own. Without birth times on the file system, 0 is expected throughout.
        EXPECT_EQ(entry["created"], birth_of(tree.at(row.target)));
        EXPECT_EQ(entry["hidden"], row.hidden);
        EXPECT_EQ(entry["link"], row.link);
        EXPECT_EQ(entry["readonly"], row.readonly);
        EXPECT_EQ(entry["ext"], row.ext);
    }
    // The text the page receives has every object's keys in ascending order, as a JSON writer
    // that sorts them writes it, in ASCII.
    const auto text = fm_list(tree.root());
    ASSERT_TRUE(text.ok());
    // Parsing and writing again gives the reference text: this JSON type keeps object keys sorted,
    // -1 asks for the compact form, and the last argument escapes everything outside ASCII.
    EXPECT_EQ(text->text, nlohmann::json::parse(text->text).dump(-1, ' ', true));
    EXPECT_TRUE(text->text.starts_with(R"({"entries":[{"created":)")) << text->text.substr(0, 40);
    // Reserved at its exact length once, not grown by doubling (which could leave as much again
    // unused while the answer waits to be sent).
    EXPECT_EQ(text->text.capacity(), text->text.size());
    // Returns 99 for a name that is not listed, so a missing entry fails the comparisons with 0
    // below instead of passing them.
    auto times = [&](std::string_view name) {
        for (const auto& entry : entries)
            if (entry["name"] == name)
                return entry["modified"].get<std::uint64_t>();
        return std::uint64_t{99};
    };
    // The time -5 is clamped to 0 here, and 0.9 seconds is cut to 0 in the next check, not rounded
    // to 1.
    EXPECT_EQ(times("A.txt"), 0u);
    EXPECT_EQ(times("notes."), 0u);
}

TEST(FmList, FailuresAndParents) {
    ScratchTree tree;
    tree.file("plain.txt");
    // The path with an embedded zero byte is built with an explicit length of 2, as the literal
    // would otherwise end at that byte. Cut there, it would name the root folder and list without
    // error.
    const struct {
        std::string path;
        std::string error;
    } failures[] = {
        {tree.at("plain.txt"), "Not a directory (os error 20)"},
        {tree.at("missing"), "No such file or directory (os error 2)"},
        {tree.root() + std::string("\0x", 2), "Invalid argument (os error 22)"},
        {"", "No such file or directory (os error 2)"}, // not the working folder
    };
    for (const auto& row : failures) {
        auto listed = as_json(fm_list(row.path));
        ASSERT_FALSE(listed.ok()) << row.path;
        EXPECT_EQ(listed.error().text(), row.error);
    }
    EXPECT_EQ((*as_json(fm_list("/")))["parent"], nullptr);
    // The separator at the end adds no component, so the parent is "/" and not "/tmp".
    EXPECT_EQ((*as_json(fm_list("/tmp/")))["parent"], "/");
}

TEST(EntryOrder, FoldersThenBytesOfTheLowerCasedName) {
    auto named = [](std::string name, bool dir = false) {
        FileEntry entry;
        entry.name = std::move(name);
        entry.dir = dir;
        return entry;
    };
    // Comparison is by bytes, without reading numbers: "a10" precedes "a9" because "1" is below
    // "9". The umlaut starts with byte 0xc3, above "z", so "Zed" precedes it. A folder named "z"
    // still precedes the file "a10".
    const FileEntry a10 = named("a10"), a9 = named("a9"), umlaut = named("\u00e4b"),
                    zed = named("Zed"), folder = named("z", true), no_name = named(""),
                    prefix = named("A");
    EXPECT_TRUE(entry_order(a10, a9));
    EXPECT_TRUE(entry_order(zed, umlaut));
    EXPECT_TRUE(entry_order(folder, a10));
    EXPECT_TRUE(entry_order(no_name, prefix));
    EXPECT_TRUE(entry_order(prefix, a10));
    // Names equal after lower-casing must not count as less, or the comparison would not be a
    // valid strict order for sorting.
    EXPECT_FALSE(entry_order(prefix, named("a")));
    // The result holds positions in this list: the folder "c" at 3, then "a" at 2, then "B" and
    // "b" at 0 and 1.
    const FileEntries entries{named("B"), named("b"), named("a"), named("c", true)};
    // Equal after lower-casing: the listing's order stays.
    EXPECT_EQ(sorted_order(entries), (std::vector<std::size_t>{3, 2, 0, 1}));
}

TEST(FmRoots, PlacesUnderTheHomeFolderAndTheVolumes) {
    ScratchTree home, elsewhere;
    home.folder("Desktop");
    elsewhere.folder("docs");
    // A link to a folder counts as a place, and the path expected for it is that of the link, not
    // of its target.
    home.link("Documents", elsewhere.at("docs"));
    home.file("Downloads"); // a file is no place
    home.folder("Music");
    // An empty optional means the variable is unset during the call. The second case sets both
    // variables and shows that USERPROFILE wins over HOME.
    struct Case {
        std::optional<std::string> userprofile, home;
        std::string expected_home;
    };
    const Case cases[] = {
        {std::nullopt, home.root(), home.root()},
        {home.root(), "/nonexistent", home.root()},
        {std::nullopt, std::nullopt, ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.expected_home);
        const char* saved_profile = std::getenv("USERPROFILE");
        const char* saved_home = std::getenv("HOME");
        // The strings are copied because changing the environment may invalidate the pointers from
        // getenv. After that the pointers serve only to tell an unset variable from an empty one.
        const std::string profile_copy = saved_profile ? saved_profile : "";
        const std::string home_copy = saved_home ? saved_home : "";
        row.userprofile ? ::setenv("USERPROFILE", row.userprofile->c_str(), 1)
                        : ::unsetenv("USERPROFILE");
        row.home ? ::setenv("HOME", row.home->c_str(), 1) : ::unsetenv("HOME");
        const json roots = fm_roots();
        // The environment belongs to the whole process, so it is restored before the checks; a
        // failing ASSERT returns at once and would otherwise leave it changed for later tests.
        saved_profile ? ::setenv("USERPROFILE", profile_copy.c_str(), 1)
                      : ::unsetenv("USERPROFILE");
        saved_home ? ::setenv("HOME", home_copy.c_str(), 1) : ::unsetenv("HOME");

        EXPECT_EQ(roots["sep"], "/");
        const auto& places = roots["places"];
        ASSERT_GE(places.size(), 1u);
        // The extra parentheses keep the preprocessor from splitting the macro's argument at the
        // commas inside the braces.
        EXPECT_EQ(places[0], (json{{"id", "home"}, {"path", row.expected_home}}));
        if (!row.expected_home.empty()) {
            EXPECT_EQ(places, (json::array({
                                  {{"id", "home"}, {"path", home.root()}},
                                  {{"id", "desktop"}, {"path", home.at("Desktop")}},
                                  {{"id", "documents"}, {"path", home.at("Documents")}},
                                  {{"id", "music"}, {"path", home.at("Music")}},
                              })));
        }
        const auto& drives = roots["drives"];
        ASSERT_GE(drives.size(), 1u);
        EXPECT_EQ(drives[0], (json{{"name", "/"}, {"path", "/"}}));
        for (const auto& drive : drives) {
            EXPECT_EQ(drive["name"], drive["path"]);
            EXPECT_NE(drive["path"], "/proc");
            EXPECT_NE(drive["path"], "/sys");
        }
    }
}

TEST(FmProps, FolderTotalsCountLinksByTheirOwnLength) {
    ScratchTree tree, other;
    other.file("not-counted.bin", std::string(1000, 'x'));
    tree.folder("top/sub");
    tree.file("top/sub/ten.txt", std::string(10, 'a'));
    tree.file("top/sub/twenty.txt", std::string(20, 'b'));
    const std::string target = other.root();
    tree.link("top/elsewhere", target);
    auto props = fm_props(tree.at("top"));
    ASSERT_TRUE(props.ok());
    // The sum is 10 + 20 plus the length of the link's target text; the 1000 bytes behind the link
    // stay out. The link counts as a file, which makes 3, and "top" itself is not among the
    // folders, which leaves 1.
    EXPECT_EQ((*props)["contains"],
              (json{{"bytes", 30 + target.size()}, {"dirs", 1}, {"files", 3}}));
    EXPECT_EQ(props->dump().substr(0, 12), R"({"contains":)");
    EXPECT_EQ((*props)["dir"], true);

    auto file = fm_props(tree.at("top/sub/ten.txt"));
    ASSERT_TRUE(file.ok());
    EXPECT_FALSE(file->contains("contains"));
    EXPECT_EQ((*file)["size"], 10);

    // Through a link to a folder, the target's contents are counted.
    tree.link("via-link", tree.at("top/sub"));
    auto linked = fm_props(tree.at("via-link"));
    ASSERT_TRUE(linked.ok());
    EXPECT_EQ((*linked)["link"], true);
    EXPECT_EQ((*linked)["dir"], true);
    // The same two files give 10 + 20 = 30. The folder reached through the link is the starting
    // point, so it is not counted and "dirs" is 0.
    EXPECT_EQ((*linked)["contains"], (json{{"bytes", 30}, {"dirs", 0}, {"files", 2}}));

    EXPECT_EQ(fm_props(tree.at("missing")).error().text(), "not found");
    // The length 3 keeps the bytes after the zero byte; without it the string would be just "a".
    EXPECT_EQ(fm_props(std::string("a\0b", 3)).error().text(), "Invalid argument (os error 22)");
}

} // namespace
} // namespace tovik::file_manager
