// Test pages served on the application-local origin in place of the embedded front end.
#pragma once

#include "manifest/asset_table.h"

#include <map>
#include <string>

namespace tovik::testing {

class MemoryAssets final : public manifest::AssetSource {
  public:
    explicit MemoryAssets(std::map<std::string, std::string, std::less<>> files)
        : files_(std::move(files)) {}
    bool contains(std::string_view key) const override { return files_.find(key) != files_.end(); }
    std::optional<std::string> get(std::string_view key) const override {
        auto it = files_.find(key);
        if (it == files_.end())
            return std::nullopt;
        return it->second;
    }

  private:
    std::map<std::string, std::string, std::less<>> files_;
};

} // namespace tovik::testing
