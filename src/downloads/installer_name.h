// The file name an installer is written under: whatever a page proposes, only a plain name of
// safe characters with one of the installer endings comes out, so it can never leave its folder.
#pragma once

#include "common/result.h"

#include <string>
#include <string_view>

namespace tovik::downloads {

inline constexpr std::size_t max_installer_name_bytes = 128;

// "bad installer name" when nothing (or more than 128 bytes) is left after cleaning,
// "unsupported installer kind" when the ending is not one of .exe, .msi, .appimage, .deb.
Result<std::string> installer_file_name(std::string_view proposed);

} // namespace tovik::downloads
