/*
 * Checks the icon generator from its parts up to the whole program. The product parser, launcher
 * text, encoders, painter and file writer are called directly; the last tests start the built
 * executable and look at its exit status, error text and output files. Two tests read the edition
 * records under TOVIK_BINARY_DIR, and the program tests need the executable at
 * TOVIK_GEN_ICONS_PATH, so both must be built first. Tests that write do so in a TempDir of their
 * own and share no files.
 */
#include "desktop_entry.h"
#include "generated_file.h"
#include "ico_encoder.h"
#include "icon_painter.h"
#include "png_encoder.h"
#include "product_info.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

// Handed to posix_spawn so that the child inherits this environment. It has to be declared outside
// the namespaces, or it would name a different variable from the C library's.
extern char** environ;

namespace tovik::icons {
namespace {

namespace fs = std::filesystem;

// Owns a fresh directory and deletes it with its contents at the end of the scope. Creation can
// fail without throwing, which leaves the path empty, so each test asserts on path() first.
// Copying is disabled because two owners would delete the same tree.
class TempDir {
  public:
    TempDir() {
        // mkdtemp replaces the X characters in place, so it needs this writable string, and the
        // string holds the real name only after success.
        std::string pattern = (fs::temp_directory_path() / "tovik-icons-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        if (!path_.empty())
            fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

Bytes bytes_of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Identifies the file behind a path. Renaming a new file over an old one changes the inode, so
// equal values before and after show that the file was not replaced. A failed stat gives 0.
ino_t inode_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The top-level name and desktop.name differ on purpose here: a parser that took the wrong one
// would fail the comparison with "Tovik Terminal".
const char* const VALID_PRODUCT = R"({
  "name": "Tovik-terminal",
  "identifier": "io.tovik.desktop.terminal",
  "desktop": {
    "name": "Tovik Terminal",
    "comment": "Tabbed terminal of the Tovik platform",
    "categories": "System;TerminalEmulator;"
  }
})";

// --- product.json -------------------------------------------------------------------------------

TEST(IconProductInfo, ReadsTheFieldsItNeeds) {
    auto info = parse_product_info(VALID_PRODUCT, "product.json");
    ASSERT_TRUE(info.ok()) << info.error().text();
    EXPECT_EQ(info->identifier, "io.tovik.desktop.terminal");
    EXPECT_EQ(info->desktop_name, "Tovik Terminal");
    EXPECT_EQ(info->desktop_comment, "Tabbed terminal of the Tovik platform");
    EXPECT_EQ(info->desktop_categories, "System;TerminalEmulator;");
}

// What the build makes of manifest/product.json for each edition: four programs, four identities.
TEST(IconProductInfo, EveryEditionsRecordIsValidAndItsOwn) {
    // Identifiers and desktop names go into one set, so four editions must give 4 * 2 = 8 distinct
    // strings; a single shared name would leave 7.
    std::set<std::string> identifiers;
    for (const char* edition : {"terminal", "file-manager", "system-monitor", "remote-desktop"}) {
        SCOPED_TRACE(edition);
        auto info = load_product_info(std::string(TOVIK_BINARY_DIR) + "/generated/editions/" +
                                      edition + "/product.json");
        ASSERT_TRUE(info.ok()) << info.error().text();
        // Each edition's directory name must also be the last element of its identifier, for
        // example io.tovik.desktop.file-manager.
        EXPECT_EQ(info->identifier, std::string("io.tovik.desktop.") + edition);
        identifiers.insert(info->identifier);
        identifiers.insert(info->desktop_name);
    }
    EXPECT_EQ(identifiers.size(), 8u);
}

TEST(IconProductInfo, NamesTheFieldThatIsWrong) {
    struct Row {
        const char* name;
        const char* json;
        const char* error;
    };
    // Each object has one defect and is otherwise complete, so the message can only come from the
    // named field. The raw strings keep \n as a JSON escape, which the parser turns into a real
    // newline. Refusing it matters because escape_value copies newlines unchanged, and the text
    // after one would become a separate launcher line, here an Exec= line.
    const Row rows[] = {
        {"no identifier", R"({"desktop": {"name": "a", "comment": "b", "categories": "C;"}})",
         R"(product.json: "identifier" is missing)"},
        {"identifier is a number",
         R"({"identifier": 7, "desktop": {"name": "a", "comment": "b", "categories": "C;"}})",
         R"(product.json: "identifier" must be a string, not number)"},
        {"no desktop object", R"({"identifier": "io.tovik.x"})",
         R"(product.json: "desktop" is missing)"},
        {"desktop is a string", R"({"identifier": "io.tovik.x", "desktop": "Tovik"})",
         R"(product.json: "desktop" must be an object, not string)"},
        {"no desktop.name",
         R"({"identifier": "io.tovik.x", "desktop": {"comment": "b", "categories": "C;"}})",
         R"(product.json: "desktop.name" is missing)"},
        {"desktop.comment is an array",
         R"({"identifier": "io.tovik.x", "desktop": {"name": "a", "comment": [], "categories": "C;"}})",
         R"(product.json: "desktop.comment" must be a string, not array)"},
        {"desktop.categories is null",
         R"({"identifier": "io.tovik.x", "desktop": {"name": "a", "comment": "b", "categories": null}})",
         R"(product.json: "desktop.categories" must be a string, not null)"},
        {"empty desktop.name",
         R"({"identifier": "io.tovik.x", "desktop": {"name": "", "comment": "b", "categories": "C;"}})",
         R"(product.json: "desktop.name" must not be empty)"},
        {"newline in desktop.comment",
         R"({"identifier": "io.tovik.x", "desktop": {"name": "a", "comment": "b\nExec=x", "categories": "C;"}})",
         R"(product.json: "desktop.comment" must not contain control characters)"},
        {"identifier with a path",
         R"({"identifier": "../io.tovik", "desktop": {"name": "a", "comment": "b", "categories": "C;"}})",
         "product.json: \"identifier\" '../io.tovik' must be a reverse-domain name such as "
         "io.tovik.desktop.terminal"},
        {"identifier of one element",
         R"({"identifier": "terminal", "desktop": {"name": "a", "comment": "b", "categories": "C;"}})",
         "product.json: \"identifier\" 'terminal' must be a reverse-domain name such as "
         "io.tovik.desktop.terminal"},
        {"categories without the final semicolon",
         R"({"identifier": "io.tovik.x", "desktop": {"name": "a", "comment": "b", "categories": "System"}})",
         "product.json: \"desktop.categories\" 'System' must be category names each followed by "
         "';', such as System;TerminalEmulator;"},
        {"top level is an array", "[]", "product.json: the top level must be an object, not array"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto info = parse_product_info(row.json, "product.json");
        ASSERT_FALSE(info.ok());
        // The whole message is compared, so a change of wording in the parser needs the same
        // change in this table.
        EXPECT_EQ(info.error().text(), row.error);
    }
}

TEST(IconProductInfo, ReportsUnreadableInput) {
    auto broken = parse_product_info(R"({"identifier": )", "product.json");
    ASSERT_FALSE(broken.ok());
    // rfind with position 0 can match only at the start, which makes this a prefix test. The rest
    // of the message is the JSON parser's own wording and is left open.
    EXPECT_EQ(broken.error().text().rfind("product.json: not valid JSON: ", 0), 0u)
        << broken.error().text();

    auto missing = load_product_info("/nonexistent/product.json");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().text(),
              "open /nonexistent/product.json: No such file or directory (os error 2)");
}

// --- .desktop -----------------------------------------------------------------------------------

TEST(IconDesktopEntry, LaunchesTheProgramUnderItsIdentifier) {
    auto info = parse_product_info(VALID_PRODUCT, "product.json");
    ASSERT_TRUE(info.ok());
    auto entry = desktop_entry(*info, "tovik-terminal");
    ASSERT_TRUE(entry.ok()) << entry.error().text();
    // Comparing the complete text also fixes the order of the lines and the final newline, which
    // searches for single lines would miss.
    EXPECT_EQ(*entry, "[Desktop Entry]\n"
                      "Type=Application\n"
                      "Name=Tovik Terminal\n"
                      "Comment=Tabbed terminal of the Tovik platform\n"
                      "Icon=io.tovik.desktop.terminal\n"
                      "Exec=tovik-terminal %u\n"
                      "Terminal=false\n"
                      "Categories=System;TerminalEmulator;\n"
                      "StartupWMClass=io.tovik.desktop.terminal\n");
}

TEST(IconDesktopEntry, EscapesValuesAndRefusesUnsafeExecutables) {
    // In memory the name starts with one space and the comment holds one backslash. The entry must
    // show them as \s and as two backslashes.
    ProductInfo product{"io.tovik.x", " Leading", "back\\slash", "System;"};
    auto entry = desktop_entry(product, "/usr/bin/tovik-terminal");
    ASSERT_TRUE(entry.ok());
    // The newlines around each search text tie it to a complete line, so a longer value or a key
    // that merely ends in Name would not match.
    EXPECT_NE(entry->find("\nName=\\sLeading\n"), std::string::npos) << *entry;
    EXPECT_NE(entry->find("\nComment=back\\\\slash\n"), std::string::npos) << *entry;
    EXPECT_NE(entry->find("\nExec=/usr/bin/tovik-terminal %u\n"), std::string::npos) << *entry;

    // One case for each kind of refusal: empty, a space, a semicolon, a percent sign, which starts
    // a field code in Exec=, and quotes.
    for (const char* bad : {"", "tovik terminal", "tovik;x", "tovik%u", "\"tovik\""}) {
        SCOPED_TRACE(bad);
        auto refused = desktop_entry(product, bad);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().text(), std::string("executable name '") + bad +
                                              "' must be made of letters, digits and . _ - + /");
    }
}

// --- .ico ---------------------------------------------------------------------------------------

Bitmap two_by_two() {
    // top left red, top right transparent, bottom left half-transparent green, bottom right blue
    return Bitmap{2, 2, {255, 0, 0, 255, 0, 0, 0, 0, 0, 255, 0, 128, 0, 0, 255, 255}};
}

TEST(IconDib, StoresRowsBottomUpAsBgraWithTheMaskAfter) {
    Bytes dib = encode_icon_dib(two_by_two());
    // 40 header bytes, 2 * 2 * 4 = 16 colour bytes, and two mask rows padded to 4 bytes each.
    ASSERT_EQ(dib.size(), 40u + 16 + 8);
    // In order: header size 40, width 2, height 4 for two colour rows plus two mask rows, one
    // plane, 32 bits per pixel, and compression 0.
    const Bytes header_start = {40, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(dib.begin(), dib.begin() + 20), header_start);
    // The half-transparent green pixel keeps alpha 128 and leaves its mask bit clear; only alpha 0
    // sets a bit. The top right pixel has x = 1, so its bit is 0x80 >> 1 = 0x40.
    const Bytes pixels = {
        0,    255, 0,   128, 255, 0, 0, 255, // bottom row first: green, blue
        0,    0,   255, 255, 0,   0, 0, 0,   // then the top row: red, transparent
        0,    0,   0,   0,                   // mask, bottom row: nothing transparent
        0x40, 0,   0,   0,                   // mask, top row: the second pixel
    };
    EXPECT_EQ(Bytes(dib.begin() + 40, dib.end()), pixels);
}

TEST(IconDib, PadsMaskRowsToThirtyTwoBits) {
    struct Row {
        unsigned size_px;
        std::size_t mask_row_bytes;
    };
    // 32 and 33 sit on either side of the word boundary: 32 bits fill one 4-byte word exactly, and
    // one more pixel doubles the row to 8 bytes.
    for (Row row : {Row{16, 4}, Row{32, 4}, Row{33, 8}, Row{48, 8}, Row{128, 16}}) {
        SCOPED_TRACE(std::to_string(row.size_px) + " px");
        // The pixel vector is zero-filled, so every alpha is 0 and every pixel must set its mask
        // bit.
        Bitmap image{row.size_px, row.size_px, Bytes(std::size_t{row.size_px} * row.size_px * 4)};
        Bytes dib = encode_icon_dib(image);
        EXPECT_EQ(dib.size(), 40 + std::size_t{row.size_px} * row.size_px * 4 +
                                  row.mask_row_bytes * row.size_px);
        // Every pixel is transparent: each row's used bits are set, its padding is not.
        std::size_t mask = 40 + std::size_t{row.size_px} * row.size_px * 4;
        // Looks at the last byte in use of the first stored mask row. For 33 px that is byte 32 /
        // 8 = 4, where a single pixel remains and 0xff << 7 cut to eight bits is 0x80. For 16 px
        // it is byte 1, completely filled with 0xff.
        EXPECT_EQ(dib[mask + (row.size_px - 1) / 8],
                  static_cast<std::uint8_t>(0xff << (7 - (row.size_px - 1) % 8)));
        // Holds only when the row's last byte is pure padding. For 33 px, 64 > 40 and the byte
        // must be 0; for 32 px, 32 > 39 is false, since that byte holds pixels.
        if (row.mask_row_bytes * 8 > row.size_px + 7) {
            EXPECT_EQ(dib[mask + row.mask_row_bytes - 1], 0u);
        }
    }
}

TEST(IcoEncoder, DirectoryPointsAtEachImage) {
    // One image on each side of ICO_PNG_FROM_PX, so the file carries a DIB and a PNG and both
    // payload kinds are checked.
    std::vector<Bitmap> images = {paint_app_icon(16), paint_app_icon(256)};
    auto ico = encode_ico(images);
    ASSERT_TRUE(ico.ok()) << ico.error().text();
    const Bytes& b = *ico;
    // Reads a little-endian 32-bit field byte by byte, independent of alignment and host byte
    // order.
    auto u32 = [&](std::size_t at) {
        return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 |
               std::uint32_t{b[at + 2]} << 16 | std::uint32_t{b[at + 3]} << 24;
    };
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 6), (Bytes{0, 0, 1, 0, 2, 0}));
    EXPECT_EQ(b[6], 16u);
    EXPECT_EQ(b[6 + 16], 0u) << "256 is written as 0";
    // The entries start at 6 and 6 + 16 = 22. Within an entry the payload length is at byte 8 and
    // the payload offset at byte 12.
    std::uint32_t first_offset = u32(6 + 12), first_bytes = u32(6 + 8);
    std::uint32_t second_offset = u32(22 + 12), second_bytes = u32(22 + 8);
    EXPECT_EQ(first_offset, 6u + 2 * 16);
    EXPECT_EQ(Bytes(b.begin() + first_offset, b.begin() + first_offset + first_bytes),
              encode_icon_dib(images[0]));
    EXPECT_EQ(second_offset, first_offset + first_bytes);
    // The second payload must end exactly at the end of the file, leaving no gap or trailing
    // bytes. It is an ASSERT because the slice below relies on the offset lying within the file.
    ASSERT_EQ(std::size_t{second_offset} + second_bytes, b.size());
    auto png = decode_png(Bytes(b.begin() + second_offset, b.end()));
    ASSERT_TRUE(png.ok()) << png.error().text();
    EXPECT_EQ(png->rgba, images[1].rgba);
}

TEST(IcoEncoder, RefusesImagesItCannotDescribe) {
    struct Row {
        const char* name;
        std::vector<Bitmap> images;
        const char* error;
    };
    // The pixel buffers have the right length for their dimensions, such as 4 * 2 * 4 = 32 bytes,
    // so only the shape or the size can be the reason for the refusal.
    const Row rows[] = {
        {"no images", {}, "icon file: needs between 1 and 65535 images"},
        {"not square",
         {Bitmap{4, 2, Bytes(32)}},
         "icon file: image of 4x2 px; images must be square, 1 to 256 px"},
        {"too large",
         {Bitmap{257, 257, Bytes(257 * 257 * 4)}},
         "icon file: image of 257x257 px; images must be square, 1 to 256 px"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto ico = encode_ico(row.images);
        ASSERT_FALSE(ico.ok());
        EXPECT_EQ(ico.error().text(), row.error);
    }
}

// --- PNG ----------------------------------------------------------------------------------------

TEST(IconPng, RoundTripsThePixelsAndEncodesDeterministically) {
    for (unsigned size : {16u, 180u}) {
        SCOPED_TRACE(std::to_string(size) + " px");
        Bitmap icon = paint_app_icon(size);
        auto png = encode_png(icon);
        ASSERT_TRUE(png.ok()) << png.error().text();
        // Encoding twice must give identical bytes. Otherwise write_if_changed would see new
        // content on every run and replace files whose picture is the same.
        auto again = encode_png(icon);
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(*png, *again);
        auto decoded = decode_png(*png);
        ASSERT_TRUE(decoded.ok()) << decoded.error().text();
        EXPECT_EQ(decoded->width, size);
        EXPECT_EQ(decoded->height, size);
        EXPECT_EQ(decoded->rgba, icon.rgba);
    }
}

// --- the drawing --------------------------------------------------------------------------------

struct Rgba {
    int r, g, b, a;
};
Rgba at(const Bitmap& image, unsigned x, unsigned y) {
    const std::uint8_t* p = image.pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}
// Matches the exact colour at full opacity, so pixels blended at an edge do not count as prompt.
bool is_prompt_green(Rgba p) {
    return p.r == 0x5f && p.g == 0xd6 && p.b == 0x8a && p.a == 255;
}

TEST(IconPainter, EverySizeHasTransparentCornersAndAnOpaqueWindow) {
    // These are all the sizes the generator paints: the seven shared by icon.ico and the hicolor
    // tree, plus 180 for the logo.
    for (unsigned n : {16u, 24u, 32u, 48u, 64u, 128u, 180u, 256u}) {
        SCOPED_TRACE(std::to_string(n) + " px");
        Bitmap icon = paint_app_icon(n);
        ASSERT_EQ(icon.rgba.size(), std::size_t{n} * n * 4);
        for (auto [x, y] : std::array<std::array<unsigned, 2>, 4>{
                 {{0, 0}, {n - 1, 0}, {0, n - 1}, {n - 1, n - 1}}})
            EXPECT_EQ(at(icon, x, y).a, 0) << "corner " << x << "," << y;
        EXPECT_EQ(at(icon, n / 2, n / 2).a, 255) << "centre";

        std::size_t coloured_transparent = 0, prompt_pixels = 0;
        for (unsigned y = 0; y < n; ++y) {
            for (unsigned x = 0; x < n; ++x) {
                Rgba p = at(icon, x, y);
                // The condition adds 0 or 1. Alpha is not premultiplied, so a fully transparent
                // pixel could still carry colour, which can show up as a fringe when an image is
                // scaled without regard to alpha.
                coloured_transparent += p.a == 0 && (p.r || p.g || p.b);
                prompt_pixels += is_prompt_green(p);
            }
        }
        EXPECT_EQ(coloured_transparent, 0u);
        // The bound grows with the icon: at least 8 pixels at 16 px and 128 at 256 px.
        EXPECT_GE(prompt_pixels, n / 2) << "the prompt is drawn in full colour somewhere";

        // The title bar, right of the dots, is lighter than the body below it.
        Rgba title = at(icon, n * 3 / 4, n * 3 / 20);
        // Sample points scale with the size. At 16 px, integer division puts the title sample at
        // (12, 2) and this one at (14, 12), away from the prompt.
        Rgba body = at(icon, n * 7 / 8, n * 3 / 4);
        EXPECT_EQ(title.a, 255);
        EXPECT_EQ(body.a, 255);
        // The margin of 30 applies to the sum of three channels, about 10 per channel, so a
        // difference too small to see does not pass.
        EXPECT_GT(title.r + title.g + title.b, body.r + body.g + body.b + 30);
    }
}

TEST(IconPainter, SixteenPixelPromptIsDrawnInWholePixels) {
    Bitmap icon = paint_app_icon(16);
    std::size_t prompt = 0, blended = 0;
    // Rows 1 to 4 are the title bar, whose green dot is not the prompt.
    for (unsigned y = 5; y < 16; ++y) {
        for (unsigned x = 0; x < 16; ++x) {
            Rgba p = at(icon, x, y);
            // The exact colour has to be tested first, because it also meets the greenish
            // condition below: 0xd6 is 214, more than 0x5f + 24 = 119.
            if (is_prompt_green(p))
                ++prompt;
            else if (p.a == 255 && p.g > p.r + 24)
                ++blended; // greenish but not the prompt: a half-lit edge pixel
        }
    }
    EXPECT_EQ(blended, 0u);
    // A ">" of five rows two pixels thick (the tip row shares one) and an underscore.
    EXPECT_GE(prompt, 12u);
}

// --- writing outputs ----------------------------------------------------------------------------

TEST(IconOutputWrite, LeavesIdenticalFilesAlone) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    // None of the directories below the temporary one exist yet, so the first write also has to
    // create the whole chain.
    const std::string path = dir.path() + "/hicolor/16x16/apps/x.png";

    auto first = tools::write_if_changed(path, bytes_of("one"));
    ASSERT_TRUE(first.ok()) << first.error().text();
    EXPECT_EQ(*first, tools::WriteOutcome::Written);
    ino_t inode = inode_of(path);

    auto same = tools::write_if_changed(path, bytes_of("one"));
    ASSERT_TRUE(same.ok());
    EXPECT_EQ(*same, tools::WriteOutcome::Unchanged);
    EXPECT_EQ(inode_of(path), inode) << "an unchanged file is not replaced";

    // The new text is as long as the old one, so a comparison by file size alone would wrongly
    // report it as unchanged.
    auto changed = tools::write_if_changed(path, bytes_of("two"));
    ASSERT_TRUE(changed.ok());
    EXPECT_EQ(*changed, tools::WriteOutcome::Written);
    auto text = tools::read_whole_file(path);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, "two");
    // The temporary file must have been renamed away, not copied and left behind.
    EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST(IconOutputWrite, ReportsAnUnwritableDirectory) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    // A regular file takes the place of a directory. The write below it then fails for every user,
    // including root, whom permission bits would not stop.
    ASSERT_TRUE(tools::write_if_changed(dir.path() + "/file", bytes_of("x")).ok());
    auto result = tools::write_if_changed(dir.path() + "/file/inner.png", bytes_of("y"));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text(),
              "open " + dir.path() + "/file/inner.png: Not a directory (os error 20)");
}

// --- the program --------------------------------------------------------------------------------

// Runs the generator with stderr captured; the child is always reaped before returning.
struct ChildRun {
    // Stays -1 when the program could not be started or was ended by a signal, so no expected exit
    // status can match by accident.
    int exit_code = -1;
    std::string stderr_text;
};
ChildRun run_generator(const std::vector<std::string>& args, const std::string& stderr_path) {
    std::vector<char*> argv;
    std::string program = TOVIK_GEN_ICONS_PATH;
    argv.push_back(program.data());
    // posix_spawn takes non-const char pointers, so the arguments are copied into strings that can
    // be written to. The vector must not change size after this, because argv points into its
    // elements.
    std::vector<std::string> owned = args;
    for (std::string& a : owned)
        argv.push_back(a.data());
    // The argument list ends at this null pointer; without it the child would read past the array.
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opens the file as descriptor 2 in the child only, so the test's own stderr is unaffected.
    // Truncating lets a second run with the same path start with an empty file.
    posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ChildRun run;
    // posix_spawn returns an error number instead of setting errno. On failure there is no child,
    // so waiting is skipped.
    if (spawned != 0)
        return run;
    int status = 0;
    // A signal can interrupt the wait while the child is still running; only that case is retried.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The exit status is defined only after a normal exit, hence the check first.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    auto text = tools::read_whole_file(stderr_path);
    run.stderr_text = text.ok() ? *text : "";
    return run;
}

TEST(IconGenerator, FailsTheBuildNamingTheBadField) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string product = dir.path() + "/product.json";
    // The record lacks desktop.comment and is valid otherwise, so the message must name exactly
    // that field.
    ASSERT_TRUE(tools::write_if_changed(product, bytes_of(R"({"identifier": "io.tovik.x",
        "desktop": {"name": "a", "categories": "System;"}})"))
                    .ok());
    ChildRun run =
        run_generator({"--product", product, "--out", dir.path() + "/out", "--exec", "t"},
                      dir.path() + "/stderr");
    // Status 1 shows that the command line was accepted and run() failed; a usage error would give
    // 2.
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.stderr_text,
              "tovik_gen_icons: " + product + ": \"desktop.comment\" is missing\n");
    // run() loads the product record before it writes icon.ico, its first output.
    EXPECT_FALSE(fs::exists(dir.path() + "/out/icon.ico")) << "nothing is written from bad input";
}

TEST(IconGenerator, WritesEveryOutputOnceAndThenLeavesThemAlone) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string product =
        std::string(TOVIK_BINARY_DIR) + "/generated/editions/terminal/product.json";
    const std::string out = dir.path() + "/out";
    const std::vector<std::string> args = {"--product", product,  "--out",
                                           out,         "--exec", "tovik-terminal"};
    ChildRun first = run_generator(args, dir.path() + "/stderr");
    ASSERT_EQ(first.exit_code, 0) << first.stderr_text;

    // Nine fixed names here and seven hicolor files below make the 16 outputs. A new output in
    // run() has to be added here, or the rewrite check will not cover it.
    std::vector<std::string> files = {"icon.ico",
                                      "favicon.ico",
                                      "icon.png",
                                      "32x32.png",
                                      "128x128.png",
                                      "128x128@2x.png",
                                      "tovik-logo-180.png",
                                      "io.tovik.desktop.terminal.desktop",
                                      "default_window_icon.cpp"};
    for (unsigned n : {16, 24, 32, 48, 64, 128, 256}) {
        std::string size = std::to_string(n) + "x" + std::to_string(n);
        files.push_back("hicolor/" + size + "/apps/io.tovik.desktop.terminal.png");
    }
    // Filled in the order of `files`, so index i means the same file in both when they are
    // compared after the second run.
    std::vector<ino_t> inodes;
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        EXPECT_TRUE(fs::is_regular_file(out + "/" + f));
        inodes.push_back(inode_of(out + "/" + f));
    }

    struct Size {
        const char* file;
        unsigned px;
    };
    for (Size s : {Size{"icon.png", 256}, Size{"32x32.png", 32}, Size{"128x128.png", 128},
                   Size{"128x128@2x.png", 256}, Size{"tovik-logo-180.png", 180},
                   Size{"hicolor/24x24/apps/io.tovik.desktop.terminal.png", 24}}) {
        SCOPED_TRACE(s.file);
        auto bytes = tools::read_whole_file(out + "/" + s.file);
        ASSERT_TRUE(bytes.ok());
        auto png = decode_png(bytes_of(*bytes));
        ASSERT_TRUE(png.ok()) << png.error().text();
        EXPECT_EQ(png->width, s.px);
        EXPECT_EQ(png->rgba, paint_app_icon(s.px).rgba);
    }
    auto favicon = tools::read_whole_file(out + "/favicon.ico");
    ASSERT_TRUE(favicon.ok());
    // Same sizes and order as FAVICON_SIZES. The order counts because whole files are compared,
    // directory included.
    std::vector<Bitmap> favicon_images = {paint_app_icon(16), paint_app_icon(32),
                                          paint_app_icon(48)};
    EXPECT_EQ(bytes_of(*favicon), *encode_ico(favicon_images));

    // Same arguments and same output directory, so every file is already right and each inode must
    // survive. Any output that varied from run to run would show up here.
    ChildRun second = run_generator(args, dir.path() + "/stderr");
    ASSERT_EQ(second.exit_code, 0) << second.stderr_text;
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(inode_of(out + "/" + files[i]), inodes[i]) << files[i] << " was rewritten";
}

} // namespace
} // namespace tovik::icons
