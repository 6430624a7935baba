// Starting an installed program of the platform for the app-store page. Only a path that names
// the product is started, judged after links and ".." are resolved, and never a file in one of
// the download folders, which would start a streamed file without its signature check.
#pragma once

#include "common/result.h"

#include <string>
#include <string_view>
#include <vector>

namespace tovik::dolmek {

struct FolderEntry {
    std::string path;
    bool executable_file = false; // a regular file we may execute
};

// The programs of a folder's listing, sorted by path bytes: executable regular files whose
// lower-cased name does not begin with "uninstall" or "unins".
std::vector<std::string> program_candidates(const std::vector<FolderEntry>& listing);

// "not a Tovik program", "not installed", "no program in this folder" or the system's text.
Result<void> tovik_dolmek_launch(std::string_view path);

} // namespace tovik::dolmek
