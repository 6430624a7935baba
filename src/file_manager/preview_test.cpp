// Previews of each kind, at their limits, and of files that could block a reader.
#include "file_manager/preview.h"
#include "file_manager/testing/scratch_tree.h"
#include "file_manager/testing/tool_output.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace tovik::file_manager {
namespace {

using nlohmann::json;
using testing::ScratchTree;
using testing::tool_output;

json preview(const std::string& path) {
    auto result = fm_preview(path);
    EXPECT_TRUE(result.ok()) << path << ": " << (result ? "" : result.error().text());
    return result ? *result : json();
}

std::string sized_file(const ScratchTree& tree, const std::string& name, off_t size) {
    const std::string path = tree.file(name);
    EXPECT_EQ(::truncate(path.c_str(), size), 0);
    return path;
}

TEST(FmPreview, MediaOfEveryTypeWhole) {
    ScratchTree tree;
    const struct {
        const char* name;
        const char* mime;
    } rows[] = {
        {"a.jpg", "image/jpeg"},      {"b.JPEG", "image/jpeg"},   {"c.png", "image/png"},
        {"d.gif", "image/gif"},       {"e.webp", "image/webp"},   {"f.avif", "image/avif"},
        {"g.bmp", "image/bmp"},       {"h.Svg", "image/svg+xml"}, {"i.ico", "image/x-icon"},
        {"j.pdf", "application/pdf"}, {"k.mp3", "audio/mpeg"},    {"l.ogg", "audio/ogg"},
        {"m.wav", "audio/wav"},       {"n.MP4", "video/mp4"},     {"o.webm", "video/webm"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(preview(tree.file(row.name, "abcd")),
                  (json{{"kind", "media"}, {"mime", row.mime}, {"data", "YWJjZA=="}}));
    }
    EXPECT_EQ(base64(""), "");
    EXPECT_EQ(base64("a"), "YQ==");
    EXPECT_EQ(base64("ab"), "YWI=");
    EXPECT_EQ(base64("\xff\xfe\xfd"), "//79");
    // A link to a picture shows the picture.
    EXPECT_EQ(preview(tree.link("shortcut", tree.at("c.png")))["kind"], "text");
    EXPECT_EQ(preview(tree.link("shortcut.png", tree.at("c.png")))["data"], "YWJjZA==");
}

TEST(FmPreview, MediaAtTheSizeLimit) {
    ScratchTree tree;
    const auto whole = preview(sized_file(tree, "exact.png", media_preview_max));
    EXPECT_EQ(whole["kind"], "media");
    EXPECT_EQ(whole["data"].get_ref<const std::string&>().size(), media_preview_max / 3 * 4);
    EXPECT_EQ(preview(sized_file(tree, "over.png", media_preview_max + 1)),
              (json{{"kind", "big"}}));
}

TEST(FmPreview, TextAndBinary) {
    ScratchTree tree;
    std::string zero_at_7999(8'100, 'a'), zero_at_8000(8'100, 'a');
    zero_at_7999[7'999] = '\0';
    zero_at_8000[8'000] = '\0';
    // A two-byte character cut by the 262,144-byte read ends the text with U+FFFD.
    std::string long_text(text_preview_max - 1, 'x');
    long_text += "\xd8\xa7";
    long_text += std::string(1 << 20, 'y');
    const std::string utf16("h\0i\0", 4);

    EXPECT_EQ(preview(tree.file("empty.txt")),
              (json{{"kind", "text"}, {"text", ""}, {"truncated", false}}));
    EXPECT_EQ(preview(tree.file("hello", "سلام\n")),
              (json{{"kind", "text"}, {"text", "سلام\n"}, {"truncated", false}}));
    EXPECT_EQ(preview(tree.file("b7999", zero_at_7999)), (json{{"kind", "binary"}}));
    EXPECT_EQ(preview(tree.file("utf16.txt", utf16)), (json{{"kind", "binary"}}));
    EXPECT_EQ(preview(tree.file(".png", "dotted name")),
              (json{{"kind", "text"}, {"text", "dotted name"}, {"truncated", false}}));
    const auto late_zero = preview(tree.file("b8000", zero_at_8000));
    EXPECT_EQ(late_zero["kind"], "text");
    EXPECT_EQ(late_zero["text"].get_ref<const std::string&>()[8'000], '\0');

    const auto cut = preview(tree.file("long.txt", long_text));
    EXPECT_EQ(cut["truncated"], true);
    const auto& text = cut["text"].get_ref<const std::string&>();
    EXPECT_EQ(text.size(), text_preview_max - 1 + 3);
    EXPECT_TRUE(text.ends_with("x\xef\xbf\xbd"));
}

TEST(FmPreview, FilesThatReportNoTrueLengthAreReadToTheLimit) {
    ScratchTree tree;
    // Exactly the limit is whole; one byte more is cut.
    EXPECT_EQ(preview(tree.file("exact.txt", std::string(text_preview_max, 'e')))["truncated"],
              false);
    EXPECT_EQ(preview(tree.file("over.txt", std::string(text_preview_max + 1, 'o')))["truncated"],
              true);

    // /proc reports a length of 0, /sys one of a page, whatever they hold.
    for (const char* path :
         {"/proc/filesystems", "/proc/version", "/sys/devices/system/cpu/online"}) {
        SCOPED_TRACE(path);
        const auto shown = preview(path);
        EXPECT_EQ(shown, (json{{"kind", "text"},
                               {"text", tool_output(std::string("cat ") + path)},
                               {"truncated", false}}));
    }
    if (::access("/proc/kallsyms", R_OK) == 0) {
        const auto cut = preview("/proc/kallsyms");
        EXPECT_EQ(cut["truncated"], true);
        EXPECT_EQ(cut["text"],
                  tool_output("head -c " + std::to_string(text_preview_max) + " /proc/kallsyms"));
    }
}

TEST(FmPreview, NothingThatCouldBlockIsWaitedFor) {
    ScratchTree tree;
    const auto nothing = json{{"kind", "text"}, {"text", ""}, {"truncated", false}};
    // A FIFO without a writer, one whose writer never writes, and endless devices.
    EXPECT_EQ(preview(tree.fifo("pipe")), nothing);
    const auto quiet = tree.fifo("quiet-pipe");
    const int writer = ::open(quiet.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(preview(quiet), nothing);
    ::close(writer);
    EXPECT_EQ(preview(tree.link("zero", "/dev/zero")), nothing);
    EXPECT_EQ(preview(tree.link("zero.png", "/dev/zero")),
              (json{{"kind", "media"}, {"mime", "image/png"}, {"data", ""}}));
    EXPECT_EQ(preview(tree.link("stdin", "/dev/stdin"))["kind"], "text");
}

TEST(FmPreview, Failures) {
    ScratchTree tree;
    tree.folder("pictures.png");
    tree.folder("plain");
    const struct {
        std::string path;
        std::string error;
    } rows[] = {
        {tree.at("pictures.png"), "Is a directory (os error 21)"},
        {tree.at("plain"), "Is a directory (os error 21)"},
        {tree.at("missing.txt"), "No such file or directory (os error 2)"},
        {tree.link("dangling.png", "nowhere"), "No such file or directory (os error 2)"},
        {std::string("x\0.txt", 6), "Invalid argument (os error 22)"},
    };
    for (const auto& row : rows) {
        auto result = fm_preview(row.path);
        ASSERT_FALSE(result.ok()) << row.path;
        EXPECT_EQ(result.error().text(), row.error);
    }
}

} // namespace
} // namespace tovik::file_manager
