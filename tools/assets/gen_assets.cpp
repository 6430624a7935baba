// Packs the front-end files named in manifest/assets.json into C++: every body brotli-compressed
// (quality 11), equal bodies stored once, and the script hashes over the plain bytes in the
// listed order. A missing file fails the build: at run time an unknown path would be answered
// with index.html and status 200, hiding the mistake.

#include "asset_packer.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    tovik::tools::PackerOptions options;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i];
        std::string value = argv[i + 1];
        if (flag == "--list")
            options.list_path = value;
        else if (flag == "--source-dir")
            options.source_dir = value;
        else if (flag == "--npm-dir")
            options.npm_dir = value;
        else if (flag == "--icons-dir")
            options.icons_dir = value;
        else if (flag == "--web-dir")
            options.web_dir = value;
        else if (flag == "--out")
            options.output_path = value;
        else {
            std::fprintf(stderr, "gen_assets: unknown flag %s\n", flag.c_str());
            return 2;
        }
    }
    if (options.list_path.empty() || options.output_path.empty()) {
        std::fprintf(stderr, "usage: gen_assets --list FILE --source-dir DIR --npm-dir DIR "
                             "--icons-dir DIR --web-dir DIR --out FILE\n");
        return 2;
    }
    auto packed = tovik::tools::pack_assets(options);
    if (!packed) {
        std::fprintf(stderr, "gen_assets: %s\n", packed.error().text().c_str());
        return 1;
    }
    return 0;
}
