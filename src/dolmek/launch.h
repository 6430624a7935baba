// Starting an installed program of the platform for the app-store page. Only a path that names
// the product is started, judged where it really lies after links and ".." are resolved:
// - never a file in a download folder (ours, whose files no signature check has passed, or the
//   user's), in /tmp, or directly in the home folder, where a page's downloads land;
// - a desktop entry only from the application folders, started by its desktop-file ID;
// - an executable only when it and every folder above it are out of other users' reach.
#pragma once

#include "common/result.h"

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace tovik::dolmek {

struct FolderEntry {
    std::string path;
    bool executable_file = false; // a regular file we may execute
};

// The programs of a folder's listing, sorted by path bytes: executable regular files whose
// lower-cased name does not begin with "uninstall" or "unins".
std::vector<std::string> program_candidates(const std::vector<FolderEntry>& listing);

// Whether a file or folder of this owner and mode is out of reach of everyone but `user` and
// root: owned by one of them, and writable by neither group nor others.
bool safe_owner_and_mode(uid_t owner, mode_t mode, uid_t user);

// "not a Tovik program", "not installed", "no program in this folder", "untrusted program" or the
// system's text.
Result<void> tovik_dolmek_launch(std::string_view path);

} // namespace tovik::dolmek
