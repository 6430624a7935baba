// The description of one file or folder that every file-manager command returns, and the order
// in which listings show them.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovik::file_manager {

// {created, dir, ext, hidden, link, modified, name, path, readonly, size} of `path`; a link is
// described by what it leads to where that can be read. Nothing when the path's own metadata
// cannot be read.
std::optional<nlohmann::json> entry_json(const std::string& path);

// Whole seconds since 1970 from a file time; 0 when there is none or it lies before 1970.
std::uint64_t unix_seconds(std::optional<std::int64_t> seconds);

// Folders first (then files, then anything without a boolean "dir"), then by the lower-cased
// name compared byte by byte.
bool entry_order(const nlohmann::json& a, const nlohmann::json& b);

// Sorts by entry_order, keeping the order of entries that compare equal.
void sort_entries(std::vector<nlohmann::json>& entries);

} // namespace tovik::file_manager
