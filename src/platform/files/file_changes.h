// Changes to the file system that never replace or empty an existing item: every create is
// exclusive, and a rename refuses a name that is taken even when it appears at the last moment.
#pragma once

#include "common/result.h"

#include <string>

namespace tovik::files {

// Creates an empty file; fails with "File exists (os error 17)" when anything, a dangling link
// included, has the name.
Result<void> create_new_file(const std::string& path);

// Creates one folder; an existing name fails with "File exists (os error 17)".
Result<void> make_directory(const std::string& path);

// Creates the folder and every missing folder above it; a folder already there is no failure,
// anything else there (a file, a dangling link) fails with "Not a directory (os error 20)".
Result<void> make_directories(const std::string& path);

// Makes `to` in the open folder `to_dir` a new symbolic link with the same text as the link
// `from` in `from_dir`, as cp -a does: the text is not resolved, so a relative link leads to the
// same name beside the copy.
Result<void> copy_link_at(int from_dir, const std::string& from, int to_dir, const std::string& to);

// Whether the item could be removed from its folder: nothing when it could, else the system's
// text for why not (a read-only file system, a folder without write permission).
Result<void> check_removable(const std::string& path);

// Removes the item and, for a folder, everything below it, through descriptors: a link is
// removed and never followed, and a folder on another device (something mounted inside) is not
// entered, so its removal fails. Stops at the first failure; what was removed stays removed.
Result<void> remove_tree(const std::string& path);

// Renames `from` to `to` unless `to` names something: then "File exists (os error 17)". Moving
// onto another file system fails with "Invalid cross-device link (os error 18)".
Result<void> rename_no_replace(const std::string& from, const std::string& to);

} // namespace tovik::files
