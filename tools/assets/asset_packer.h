#pragma once

#include "common/result.h"

#include <string>

namespace tovik::tools {

struct PackerOptions {
    std::string list_path;
    std::string source_dir;
    std::string npm_dir;
    std::string icons_dir;
    std::string web_dir;
    std::string output_path;
};

// Reads the list, compresses and hashes every file, and writes the generated C++ (only when its
// content changed, so that an unchanged front end does not recompile).
Result<void> pack_assets(const PackerOptions& options);

} // namespace tovik::tools
