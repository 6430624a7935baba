// The shape of the generated asset data (written by tools/assets).
#pragma once

#include <cstddef>

namespace tovik::manifest {

struct AssetRow {
    const char* key; // path under the front-end folder, with a leading "/"
    const char* compressed;
    std::size_t compressed_size;
    std::size_t plain_size;
};

struct ScriptHashRow {
    const char* key;
    const char* hash; // "'sha256-<base64>'"
};

// Sorted by key in ascending byte order.
extern const AssetRow asset_rows[];
extern const std::size_t asset_row_count;
extern const ScriptHashRow script_hash_rows[];
extern const std::size_t script_hash_count;

} // namespace tovik::manifest
