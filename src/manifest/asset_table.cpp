#include "manifest/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>

namespace tovik::manifest {

AssetTable AssetTable::embedded() {
    return AssetTable(std::span(asset_rows, asset_row_count),
                      std::span(script_hash_rows, script_hash_count));
}

const AssetRow* AssetTable::find(std::string_view key) const {
    auto it = std::lower_bound(rows_.begin(), rows_.end(), key, [](const AssetRow& row, auto k) {
        return std::string_view(row.key) < k;
    });
    if (it == rows_.end() || std::string_view(it->key) != key)
        return nullptr;
    return &*it;
}

std::optional<std::string> AssetTable::get(std::string_view key) const {
    const AssetRow* row = find(key);
    if (!row)
        return std::nullopt;
    std::string plain(row->plain_size, '\0');
    std::size_t size = plain.size();
    auto result = BrotliDecoderDecompress(row->compressed_size,
                                          reinterpret_cast<const uint8_t*>(row->compressed), &size,
                                          reinterpret_cast<uint8_t*>(plain.data()));
    // The bodies were compressed by the build from these very sizes; anything else is a broken
    // program image.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || size != row->plain_size)
        return std::nullopt;
    return plain;
}

std::vector<std::string_view> AssetTable::script_hashes_for(std::string_view) const {
    std::vector<std::string_view> out;
    for (const auto& row : script_hashes_)
        out.emplace_back(row.hash);
    return out;
}

} // namespace tovik::manifest
