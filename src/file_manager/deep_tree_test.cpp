// Trees whose paths grow longer than the system takes in one piece (4,096 bytes): every walk,
// count and copy reaches the bottom, as find and cp do.
#include "file_manager/file_operations.h"
#include "file_manager/preview.h"
#include "file_manager/roots_and_listing.h"
#include "file_manager/search_and_totals.h"
#include "file_manager/testing/as_json.h"
#include "file_manager/testing/scratch_tree.h"
#include "file_manager/testing/tool_output.h"
#include "platform/files/file_metadata.h"
#include "platform/files/folder_chain.h"

#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovik::file_manager {
namespace {

using nlohmann::json;
using testing::as_json;
using testing::ScratchTree;
using testing::tool_output;

constexpr int levels = 40;

std::uint64_t number_from(const std::string& command) {
    return std::stoull(tool_output(command));
}

std::string level_name(int level) {
    return "level-" + std::to_string(level) + "-" + std::string(110, 'x');
}

void write_at(int dir, const char* name, const std::string& content) {
    const int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(fd);
}

// A folder `top` inside `under` with `levels` folders nested below it; each level holds a file
// and a side folder with a file of its own, and the bottom a file, a link that leads nowhere and
// a link back to the folder above the top. Made by descriptor, since the paths grow too long to be
// named whole. Gives the path of the bottom folder.
std::string make_deep_tree(const std::string& top) {
    EXPECT_EQ(::mkdir(top.c_str(), 0755), 0);
    int fd = ::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    std::string path = top;
    for (int level = 0; level < levels; ++level) {
        const std::string name = level_name(level);
        EXPECT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        write_at(fd, "file.txt", "level " + std::to_string(level));
        EXPECT_EQ(::mkdirat(fd, "side", 0755), 0);
        write_at(fd, "side/side.txt", "side");
        const int inner = ::openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        EXPECT_GE(inner, 0);
        ::close(fd);
        fd = inner;
        path += "/" + name;
    }
    write_at(fd, "bottom.txt", "the bottom");
    EXPECT_EQ(::symlinkat("nowhere", fd, "gone"), 0);
    std::string up;
    for (int level = 0; level <= levels; ++level)
        up += "../";
    EXPECT_EQ(::symlinkat(up.c_str(), fd, "to-above"), 0);
    ::close(fd);
    EXPECT_GT(path.size(), static_cast<std::size_t>(PATH_MAX));
    return path;
}

// The names from the top folder down to the bottom one, each after a "/".
std::string bottom_below_top() {
    std::string path;
    for (int level = 0; level < levels; ++level)
        path += "/" + level_name(level);
    return path;
}

// What find sees below a folder: type and path of each item, in byte order.
std::string find_listing(const std::string& folder) {
    return tool_output("cd '" + folder +
                       "' && find . -mindepth 1 -printf '%y %P\\n' | LC_ALL=C sort");
}

// Nothing when both listings are the same, else the first line where they part.
std::string first_difference(const std::string& a, const std::string& b) {
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    if (at == a.size() && at == b.size())
        return {};
    const auto line_start = a.rfind('\n', at == 0 ? 0 : at - 1);
    const auto from = line_start == std::string::npos ? 0 : line_start + 1;
    return "<" + a.substr(from, a.find('\n', at) - from) + "> / <" +
           b.substr(from, b.find('\n', at) - from) + ">";
}

// Removes a scratch folder that the tree's own clean-up could not reach into.
struct RemovedWithRm {
    std::string path;
    ~RemovedWithRm() { std::system(("rm -rf '" + path + "'").c_str()); }
};

TEST(DeepTree, TotalsAndSearchReachTheBottomAsFindDoes) {
    ScratchTree tree;
    RemovedWithRm cleanup{tree.root()};
    const std::string top = tree.at("top");
    const std::string bottom = make_deep_tree(top);

    const auto props = fm_props(top);
    ASSERT_TRUE(props.ok());
    const auto& contains = (*props)["contains"];
    const std::string find = "find '" + top + "' -mindepth 1 ";
    EXPECT_EQ(contains["dirs"], number_from(find + "-type d | wc -l"));
    EXPECT_EQ(contains["files"], number_from(find + "! -type d | wc -l"));
    EXPECT_EQ(contains["bytes"],
              number_from(find + "! -type d -printf '%s\\n' | awk '{s+=$1} END {print s}'"));
    EXPECT_EQ(contains["dirs"], 2 * levels);

    const auto everything = as_json(fm_search(top, "", 1'000'000));
    ASSERT_TRUE(everything.ok());
    EXPECT_EQ((*everything)["complete"], true);
    EXPECT_EQ((*everything)["entries"].size(), number_from(find + "| wc -l"));
    const auto found = as_json(fm_search(top, "BOTTOM", 10));
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(*found, (json{{"complete", true}, {"entries", {*fm_props(bottom + "/bottom.txt")}}}));
    EXPECT_EQ((*found)["entries"][0]["path"], bottom + "/bottom.txt");
    EXPECT_EQ((*found)["entries"][0]["size"], 10);
}

TEST(DeepTree, CopyAndMoveTakeTheWholeTree) {
    ScratchTree tree;
    RemovedWithRm cleanup{tree.root()};
    const std::string top = tree.at("top");
    make_deep_tree(top);
    tree.folder("copies");

    ASSERT_EQ(*fm_copy({top}, tree.at("copies")), (json{{"done", 1}}));
    const std::string listing = find_listing(top);
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 4 * levels + 3);
    EXPECT_EQ(first_difference(find_listing(tree.at("copies/top")), listing), "");
    EXPECT_EQ(
        tool_output("cd '" + tree.at("copies") + "' && find . -name bottom.txt -execdir cat {} +"),
        "the bottom");

    // Off a file system without a trash: the whole tree is removed by descriptor once copied.
    if (!testing::shm_is_another_file_system(tree.root()))
        GTEST_SKIP() << "needs /dev/shm on a file system of its own";
    ScratchTree shm("/dev/shm");
    RemovedWithRm shm_cleanup{shm.root()};
    const auto to_shm = fm_copy({top}, shm.root());
    ASSERT_TRUE(to_shm.ok()) << to_shm.error().text();
    tree.folder("moved");
    const auto moved = fm_move({shm.at("top")}, tree.at("moved"));
    ASSERT_TRUE(moved.ok()) << moved.error().text();
    EXPECT_EQ(*moved, (json{{"done", 1}}));
    EXPECT_FALSE(testing::exists_own(shm.at("top")));

    EXPECT_EQ(first_difference(find_listing(tree.at("moved/top")), listing), "");
    // A single file named by a long path goes across too.
    const std::string long_file = tree.at("moved/top") + bottom_below_top() + "/bottom.txt";
    EXPECT_EQ(*fm_move({long_file}, shm.root()), (json{{"done", 1}}));
    EXPECT_EQ(testing::read_all(shm.at("bottom.txt")), "the bottom");
    EXPECT_FALSE(files::own_metadata(long_file).ok());
}

TEST(DeepTree, CommandsTakePathsLongerThanTheSystemTakesWhole) {
    ScratchTree tree;
    RemovedWithRm cleanup{tree.root()};
    const std::string bottom = make_deep_tree(tree.at("top"));

    const auto listed = as_json(fm_list(bottom));
    ASSERT_TRUE(listed.ok()) << listed.error().text();
    EXPECT_EQ((*listed)["entries"].size(), 3u);
    EXPECT_EQ((*listed)["entries"][0]["path"], bottom + "/to-above");
    EXPECT_EQ((*listed)["entries"][0]["dir"], true);
    const auto found = as_json(fm_search(bottom, "bottom", 10));
    ASSERT_TRUE(found.ok());
    EXPECT_EQ((*found)["entries"].size(), 1u);
    EXPECT_EQ((*fm_props(bottom))["contains"],
              (json{{"bytes", 10 + 7 + 3 * (levels + 1)}, {"dirs", 0}, {"files", 3}}));
    EXPECT_EQ(*fm_preview(bottom + "/bottom.txt"),
              (json{{"kind", "text"}, {"text", "the bottom"}, {"truncated", false}}));
    EXPECT_EQ(*fm_new_file(bottom + "/bottom.txt"), (json{{"path", bottom + "/bottom (2).txt"}}));
    EXPECT_EQ(*fm_mkdir(bottom + "/new/inner"), (json{{"path", bottom + "/new/inner"}}));
    EXPECT_EQ(*fm_rename(bottom + "/bottom (2).txt", "renamed.txt"),
              (json{{"path", bottom + "/renamed.txt"}}));
    EXPECT_EQ(*fm_move({bottom + "/renamed.txt"}, bottom + "/new"), (json{{"done", 1}}));
    EXPECT_EQ(*fm_copy({bottom + "/bottom.txt"}, bottom + "/new/inner"), (json{{"done", 1}}));
    EXPECT_EQ(tool_output("cd '" + tree.at("top") +
                          "' && find . -path '*/new/*' -printf '%y %f\\n' | LC_ALL=C sort"),
              "d inner\nf bottom.txt\nf renamed.txt\n");
    // A folder is still not copied into itself when the destination is named by a long path.
    EXPECT_EQ(fm_copy({tree.at("top")}, bottom + "/new").error().text(),
              "cannot copy a folder into itself");
}

TEST(DeepTree, AFolderOpenedAgainMustStillBeTheOneLeft) {
    ScratchTree tree;
    RemovedWithRm cleanup{tree.root()};
    const std::string top = tree.at("top");
    make_deep_tree(top);
    auto chain = files::FolderChain::open(top);
    ASSERT_TRUE(chain.ok());
    for (int level = 0; level < levels; ++level)
        ASSERT_TRUE(chain->enter(level_name(level), false).ok()) << level;
    auto bottom = chain->fd();
    ASSERT_TRUE(bottom.ok());
    EXPECT_TRUE(files::metadata_at(*bottom, "bottom.txt", false).ok());

    // Back up past the folders that keep a descriptor: the level is reached again by name.
    while (chain->depth() > 3)
        chain->leave();
    auto third = chain->fd();
    ASSERT_TRUE(third.ok()) << third.error().text();
    EXPECT_EQ(*files::id_of(*third), chain->id(3));
    auto listed = files::metadata_at(*third, level_name(3), false);
    ASSERT_TRUE(listed.ok());
    EXPECT_TRUE(listed->is_directory());

    // The name now stands for another folder: the walk is told, not taken elsewhere.
    for (int level = 3; level < 30; ++level)
        ASSERT_TRUE(chain->enter(level_name(level), false).ok()) << level;
    const std::string second = top + "/" + level_name(0) + "/" + level_name(1);
    ASSERT_EQ(::rename((second + "/" + level_name(2)).c_str(), (second + "/moved").c_str()), 0);
    ASSERT_EQ(::mkdir((second + "/" + level_name(2)).c_str(), 0755), 0);
    while (chain->depth() > 5)
        chain->leave();
    auto gone = chain->fd();
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().text(), "No such file or directory (os error 2)");
}

} // namespace
} // namespace tovik::file_manager
