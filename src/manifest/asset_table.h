// The front end, compiled into the program as brotli-compressed bodies. Nothing is decompressed or
// copied until a page asks for a file.
#pragma once

#include "manifest/asset_rows.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::manifest {

// What the window shell serves from: the real table, or a table of test pages.
class AssetSource {
  public:
    virtual ~AssetSource() = default;
    virtual bool contains(std::string_view key) const = 0;
    // The plain bytes in a new buffer, or nothing when the key is absent.
    virtual std::optional<std::string> get(std::string_view key) const = 0;
};

class AssetTable final : public AssetSource {
  public:
    AssetTable(std::span<const AssetRow> rows, std::span<const ScriptHashRow> script_hashes)
        : rows_(rows), script_hashes_(script_hashes) {}
    // The table generated from the front end.
    static AssetTable embedded();

    bool contains(std::string_view key) const override { return find(key) != nullptr; }
    std::optional<std::string> get(std::string_view key) const override;

    std::span<const AssetRow> rows() const { return rows_; }
    // Inline-script hashes are carried per page but none are configured, so a page's list is
    // just the script hashes.
    std::vector<std::string_view> script_hashes_for(std::string_view page_key) const;

  private:
    const AssetRow* find(std::string_view key) const;
    std::span<const AssetRow> rows_;
    std::span<const ScriptHashRow> script_hashes_;
};

} // namespace tovik::manifest
