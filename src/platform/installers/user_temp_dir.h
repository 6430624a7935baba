// The user's own temporary directory. /tmp is shared by every user of the machine, so a folder
// made there beforehand, or a link placed there, by someone else could hand them our installers;
// everything we write lies in a base only this user can reach.
#pragma once

#include "common/result.h"

#include <string>
#include <string_view>

namespace tovik::platform {

// $TMPDIR when it is set and not empty, else "/tmp/tovik-<uid>", made with mode 0700 when it is
// missing. An existing "/tmp/tovik-<uid>" must be a directory (not a link) of this user that
// nobody else may use; otherwise it is refused.
Result<std::string> user_temp_base();

// The folder `name` inside the base, made with its missing parents (mode 0700). Refused unless it
// is a directory (not a link) of this user that nobody else may use.
Result<std::string> user_temp_folder(std::string_view name);

// Whether `path` (not followed) is a directory owned by this user without any access for group
// or others; the refusal text names the path.
Result<void> require_private_directory(const std::string& path);

} // namespace tovik::platform
