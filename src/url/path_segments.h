// Path segment rules: dot segments (with their "%2e" spellings) and Windows drive letters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tovik::url {

bool is_single_dot_segment(std::string_view segment); // ".", "%2e"
bool is_double_dot_segment(std::string_view segment); // "..", ".%2e", "%2e.", "%2e%2e"
// "C:" or "C|".
bool is_windows_drive_letter(std::string_view text);
// "C:" only.
bool is_normalized_windows_drive_letter(std::string_view text);
// "C:" or "C|" alone or followed by "/", "\", "?" or "#".
bool starts_with_windows_drive_letter(std::string_view text);

enum class PathScheme { File, Other };
// Drops the last segment, except that a file URL keeps its drive letter.
void shorten_path(std::vector<std::string>& path, PathScheme scheme);

} // namespace tovik::url
