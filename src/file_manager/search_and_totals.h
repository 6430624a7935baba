// Walks over a folder tree: name search and the totals below a folder. Both keep an explicit
// stack of folders, never enter a link, and stop after a fixed number of items so that a call on
// a huge tree still ends soon.
#pragma once

#include "common/quoted_text.h"
#include "common/result.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace tovik::file_manager {

inline constexpr std::size_t search_default_limit = 500;
inline constexpr std::uint64_t search_visit_limit = 300'000;
inline constexpr std::uint64_t totals_visit_limit = 400'000;

// {complete, entries}: the items below `root` whose names contain `query`, letter case ignored,
// in the order the walk met them. Folders that cannot be read are passed over.
Result<JsonText> fm_search(const std::string& root, const std::string& query, std::size_t limit);

// The FileEntry of `path`, with {contains: {bytes, dirs, files}} for a folder; "not found" when
// there is no entry.
Result<nlohmann::json> fm_props(const std::string& path);

} // namespace tovik::file_manager
