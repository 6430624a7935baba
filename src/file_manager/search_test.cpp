// Name search: what matches, in which order, what is never entered, and where it stops.
#include "file_manager/search_and_totals.h"
#include "file_manager/testing/as_json.h"
#include "file_manager/testing/scratch_tree.h"

#include <fcntl.h>

namespace tovik::file_manager {
namespace {

using nlohmann::json;
using testing::as_json;
using testing::ScratchTree;

std::vector<std::string> names(const json& result) {
    std::vector<std::string> found;
    for (const auto& entry : result["entries"])
        found.push_back(entry["name"]);
    return found;
}

json search(const std::string& root, const std::string& query, std::size_t limit = 500) {
    auto text = fm_search(root, query, limit);
    EXPECT_TRUE(text.ok());
    if (!text)
        return json();
    // Keys in ascending order at every level, in ASCII, as the page receives them.
    auto result = json::parse(text->text);
    EXPECT_EQ(text->text, result.dump(-1, ' ', true));
    return result;
}

TEST(FmSearch, NamesOnlyLetterCaseIgnoredLinksNeverEntered) {
    ScratchTree tree, outside;
    outside.file("abc-outside.txt");
    tree.folder("docs");
    tree.file("docs/inside.txt");
    tree.file("docs/docs-notes.md");
    tree.file("Abc.TXT");
    tree.link("abc-link", outside.root());
    tree.link("plain-link", outside.root());

    auto found = names(search(tree.root(), "ABC"));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"Abc.TXT", "abc-link"}));

    found = names(search(tree.root(), "docs"));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"docs", "docs-notes.md"}));

    EXPECT_TRUE(names(search(tree.root(), "outside")).empty());
    const auto all = search(tree.root(), "");
    EXPECT_EQ(all["entries"].size(), 6u); // the root itself is never a match
    EXPECT_EQ(all["complete"], true);
    EXPECT_EQ(all.dump().substr(0, 11), R"({"complete")");
}

TEST(FmSearch, AFoldersOwnItemsComeBeforeAnythingBelowIt) {
    ScratchTree tree;
    tree.file("m0");
    tree.folder("d1/d2");
    tree.file("d1/m1");
    tree.file("d1/d2/m2");
    EXPECT_EQ(names(search(tree.root(), "m")), (std::vector<std::string>{"m0", "m1", "m2"}));
}

TEST(FmSearch, LimitAndComplete) {
    ScratchTree tree;
    tree.folder("sub");
    for (const char* name : {"hit1", "hit2", "sub/hit3", "sub/hit4", "hit5", "other"})
        tree.file(name);
    const struct {
        std::string root;
        std::size_t limit;
        std::size_t entries;
        bool complete;
    } rows[] = {
        {tree.root(), 500, 5, true},      {tree.root(), 6, 5, true},
        {tree.root(), 5, 5, false},       {tree.root(), 2, 2, false},
        {tree.root(), 0, 0, false},       {tree.at("missing"), 500, 0, true},
        {tree.at("other"), 500, 0, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.root + " limit " + std::to_string(row.limit));
        const auto result = search(row.root, "HIT", row.limit);
        EXPECT_EQ(result["entries"].size(), row.entries);
        EXPECT_EQ(result["complete"], row.complete);
    }
    EXPECT_EQ(as_json(fm_search(std::string("/tmp\0x", 6), "", 5)).error().text(),
              "Invalid argument (os error 22)");
}

// Creates `count` empty files in `folder` quickly.
void fill(const std::string& folder, int count, const char* prefix) {
    for (int i = 0; i < count; ++i) {
        const std::string path = folder + "/" + prefix + std::to_string(i);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << path;
        ::close(fd);
    }
}

TEST(FmSearch, StopsAfterThreeHundredThousandItems) {
    // A holds every filler item, so all of them are visited before B, and the needle inside B
    // is the very last item of the walk: item 300,000, then, with one filler more, 300,001.
    ScratchTree tree;
    tree.folder("A/B");
    tree.file("A/B/needle");
    fill(tree.at("A"), 299'997, "f");
    const auto at_limit = search(tree.root(), "needle");
    EXPECT_EQ(names(at_limit), std::vector<std::string>{"needle"});
    EXPECT_EQ(at_limit["complete"], true);

    tree.file("A/one-more");
    const auto past_limit = search(tree.root(), "needle");
    EXPECT_TRUE(names(past_limit).empty());
    EXPECT_EQ(past_limit["complete"], false);
}

} // namespace
} // namespace tovik::file_manager
