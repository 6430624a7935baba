// The sign-in directory, where the family's apps of one user meet on disk: "device.lock" (the
// device lock, device_lock.h) and "signed-out-at" (the sign-out marker).
#pragma once

#include "common/result.h"
#include "common/unique_fd.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tovik::signin {

struct SigninDir {
    std::filesystem::path path;
    // The fallback under the system's temporary directory, which every user can write to: there
    // the directory must be a real directory of this user that nobody else can write to.
    bool in_shared_tmp = false;
};

using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// TOVIK_SIGNIN_DIR when set and not empty, unchanged; otherwise XDG_RUNTIME_DIR (when set and not
// empty) or else `temp_dir`, joined with "tovik-signin-" and the home_hash of HOME in eight
// lower-case hexadecimal digits. Creates nothing.
SigninDir shared_dir_from(const EnvLookup& env, const std::filesystem::path& temp_dir);
// The same for this process's environment and temporary directory, read anew at every call.
SigninDir shared_dir();

// The low 32 bits of the 64-bit FNV-1a hash of HOME's bytes; HOME unset or not UTF-8 hashes no
// byte (0x84222325).
std::uint32_t home_hash(const std::optional<std::string>& home);

// Opens the directory, creating it (mode 0700, with any missing parents) first when `create`.
// In the shared temporary directory it is refused unless it is a directory, not a symbolic link,
// owned by this user and not writable by group or others.
Result<UniqueFd> open_signin_dir(const SigninDir& dir, bool create);

// The marker's stamp: its text trimmed of white space as a signed 64-bit decimal with at most
// one sign; 0 for anything else, a missing or unreadable file and text that is not UTF-8.
std::int64_t parse_signed_out_at(std::string_view bytes);
std::int64_t read_signed_out_at(const SigninDir& dir);

// The stamp that a sign-out writes: the later of `now` and `previous` + 1, where the addition
// wraps at the largest 64-bit value.
std::int64_t next_signed_out_at(std::int64_t previous, std::int64_t now);
// Writes the stamp in decimal and a line feed, replacing the marker's content.
Result<void> write_signed_out_at(const SigninDir& dir, std::int64_t stamp);

inline constexpr const char* kMarkerName = "signed-out-at";
inline constexpr const char* kLockName = "device.lock";

} // namespace tovik::signin
