// The check that stands between a streamed file and running it: the installer must carry an
// OpenPGP signature by the platform's publisher key.
//
// - ".deb": the debsig layout. An origin signature member "_gpgorigin" signs debian-binary
//   (exactly "2.0\n"), then the control member, then the data member, their bytes in that order,
//   with a binary signature. Beside it the archive may hold a maintainer's signature
//   "_gpgmaint", which is not checked, and nothing else, so no member can ride along unsigned.
// - ".appimage": the signature section ".sha256_sig" of the ELF file signs the lower-case hex
//   SHA-256 (64 characters, no line ending) of the whole file read with the bytes of
//   ".sha256_sig" and ".sig_key" as zeros, with a binary or a text signature (the signing tool
//   makes text ones). A key in ".sig_key" is ignored: only the pinned key counts.
// - ".exe", ".msi": cannot start here, so they are refused.
#pragma once

#include "common/result.h"
#include "platform/installers/gpgv_check.h"

#include <string>
#include <string_view>

namespace tovik::platform {

inline constexpr std::string_view no_publisher_key_text =
    "installer refused: this build has no publisher key";
inline constexpr std::string_view windows_installer_text =
    "Windows installers cannot be started on this system";
inline constexpr std::string_view not_signed_text = "installer not signed";

// Checks the file open on `fd`, whose kind is its name's ending.
Result<void> verify_installer(int fd, std::string_view file_name, const PublisherKey& key);

// The digest an AppImage's signature signs (lower-case hex), for the tools that sign.
Result<std::string> appimage_digest(int fd);

} // namespace tovik::platform
