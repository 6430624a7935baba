// tovik_gen_icons: draws the application icon and writes every file made from it.
//
//   tovik_gen_icons --product build/generated/editions/terminal/product.json --out DIR --exec
//   tovik-terminal
//
// Writes into DIR: icon.ico, favicon.ico, icon.png, 32x32.png, 128x128.png, 128x128@2x.png,
// tovik-logo-180.png, hicolor/NxN/apps/<identifier>.png, <identifier>.desktop and
// default_window_icon.cpp. Files whose content is already right are left untouched.
#include "desktop_entry.h"
#include "generated_file.h"
#include "ico_encoder.h"
#include "icon_painter.h"
#include "png_encoder.h"
#include "product_info.h"
#include "window_icon_source.h"

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace tovik::icons {

namespace {

// Of these sizes only 256 reaches ICO_PNG_FROM_PX, so icon.ico holds six DIBs and one PNG.
constexpr std::array<unsigned, 7> ICON_ICO_SIZES = {16, 24, 32, 48, 64, 128, 256};
constexpr std::array<unsigned, 3> FAVICON_SIZES = {16, 32, 48};
constexpr std::array<unsigned, 7> HICOLOR_SIZES = {16, 24, 32, 48, 64, 128, 256};

struct Options {
    std::string product_path;
    std::string out_dir;
    std::string executable;
};

const char* const USAGE = "usage: tovik_gen_icons --product FILE --out DIR --exec NAME";

// Reads strict flag and value pairs in any order. A repeated flag keeps its last value, and an
// empty value counts as not given, since the final check looks only for empty strings.
Result<Options> parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        // This test comes before the flag name is looked at, so an unknown flag in last place is
        // reported as lacking a value.
        if (i + 1 >= argc)
            return Error::message(flag + " needs a value; " + USAGE);
        std::string value = argv[++i];
        if (flag == "--product")
            options.product_path = value;
        else if (flag == "--out")
            options.out_dir = value;
        else if (flag == "--exec")
            options.executable = value;
        else
            return Error::message("unknown option " + flag + "; " + USAGE);
    }
    if (options.product_path.empty() || options.out_dir.empty() || options.executable.empty())
        return Error::message(std::string("--product, --out and --exec are all required; ") +
                              USAGE);
    return options;
}

// Each size is painted once and shared by every file that carries it, so the window icon and the
// 16 px image of icon.ico are the same pixels by construction.
class IconCache {
  public:
    // Paints on the first request and returns a reference into the map. Later insertions do not
    // move std::map nodes, so the reference stays valid as long as the cache lives.
    const Bitmap& at(unsigned size_px) {
        auto it = images_.find(size_px);
        if (it == images_.end())
            it = images_.emplace(size_px, paint_app_icon(size_px)).first;
        return it->second;
    }

    // Returns copies in the order of `sizes`, which becomes the image order of the icon file built
    // from them.
    template <std::size_t N> std::vector<Bitmap> all(const std::array<unsigned, N>& sizes) {
        std::vector<Bitmap> out;
        for (unsigned size : sizes)
            out.push_back(at(size));
        return out;
    }

  private:
    std::map<unsigned, Bitmap> images_;
};

Bytes to_bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

class OutputDir {
  public:
    explicit OutputDir(std::string root) : root_(std::move(root)) {}

    // `name` may hold slashes, as the hicolor paths do; write_if_changed makes the parent
    // directories.
    Result<void> write(const std::string& name, const Bytes& content) {
        TRY_VOID(tools::write_if_changed(root_ + "/" + name, content));
        return Ok{};
    }

    // Encoding comes first, so a failed encode returns before the output file is touched.
    Result<void> write_png(const std::string& name, const Bitmap& image) {
        TRY_ASSIGN(Bytes png, encode_png(image));
        return write(name, png);
    }

  private:
    std::string root_;
};

Result<void> run(const Options& options) {
    // The product record and the executable name are both checked before the first write, so bad
    // input leaves the output directory as it was. A later failure stops at once and keeps the
    // files already written.
    TRY_ASSIGN(ProductInfo product, load_product_info(options.product_path));
    TRY_ASSIGN(std::string desktop, desktop_entry(product, options.executable));

    IconCache icons;
    OutputDir out(options.out_dir);

    TRY_ASSIGN(Bytes icon_ico, encode_ico(icons.all(ICON_ICO_SIZES)));
    TRY_VOID(out.write("icon.ico", icon_ico));
    TRY_ASSIGN(Bytes favicon, encode_ico(icons.all(FAVICON_SIZES)));
    TRY_VOID(out.write("favicon.ico", favicon));

    TRY_VOID(out.write_png("icon.png", icons.at(256)));
    TRY_VOID(out.write_png("32x32.png", icons.at(32)));
    TRY_VOID(out.write_png("128x128.png", icons.at(128)));
    TRY_VOID(out.write_png("128x128@2x.png", icons.at(256)));
    TRY_VOID(out.write_png("tovik-logo-180.png", icons.at(180)));
    // The theme path repeats the size: 16 gives hicolor/16x16/apps/<identifier>.png. The file name
    // has to equal the Icon= value of the launcher, which is how the desktop finds it.
    for (unsigned size : HICOLOR_SIZES) {
        std::string n = std::to_string(size);
        TRY_VOID(out.write_png("hicolor/" + n + "x" + n + "/apps/" + product.identifier + ".png",
                               icons.at(size)));
    }

    TRY_VOID(out.write(product.identifier + ".desktop", to_bytes(desktop)));
    TRY_VOID(out.write("default_window_icon.cpp",
                       to_bytes(window_icon_source(icons.all(HICOLOR_SIZES)))));
    return Ok{};
}

} // namespace

} // namespace tovik::icons

int main(int argc, char** argv) {
    // Exit status 2 means the command line was wrong; 1 means that reading, encoding or writing
    // failed.
    auto options = tovik::icons::parse_options(argc, argv);
    if (!options) {
        std::fprintf(stderr, "tovik_gen_icons: %s\n", options.error().text().c_str());
        return 2;
    }
    if (auto done = tovik::icons::run(*options); !done) {
        std::fprintf(stderr, "tovik_gen_icons: %s\n", done.error().text().c_str());
        return 1;
    }
    return 0;
}
