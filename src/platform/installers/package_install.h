// Installing a local Debian package through PackageKit's client library: the transaction is
// waited for on the calling thread, polkit asks the user where it must, and the outcome is
// PackageKit's own, never a command-line tool's exit status.
#pragma once

#include "common/result.h"

#include <cstdint>
#include <string>

namespace tovik::platform {

// Installs the package at `path` and waits for its transaction. The answer is an exit code: 0
// only for an install that finished, otherwise PackageKit's exit kind as its number (the
// PkExitEnum value; 2, "failed", where it gave none). PackageKit counts a local file as
// untrusted whatever it holds, since no repository vouches for it: only-trusted is dropped, as
// our own signature check is what let it get this far. A question about a repository key, a
// licence, a medium or a repair is declined, so nothing is accepted on the user's behalf.
// PackageKit that cannot be reached (no system bus, no daemon) is an error, with its text.
Result<std::int64_t> install_local_package(const std::string& path);

} // namespace tovik::platform
