// Whole-file reads and the write that leaves an unchanged output alone: the build tool then sees
// the old timestamp and skips everything downstream of it.
#pragma once

#include "common/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::tools {

Result<std::string> read_whole_file(const std::string& path);

enum class WriteOutcome { Written, Unchanged };

// Writes `content` to `path` unless the file already holds exactly that; creates missing parent
// directories. The new content goes to a sibling file that is then renamed over the old one, so a
// reader (or an interrupted build) never sees a half-written icon.
Result<WriteOutcome> write_if_changed(const std::string& path, std::string_view content);
Result<WriteOutcome> write_if_changed(const std::string& path,
                                      const std::vector<std::uint8_t>& content);

} // namespace tovik::tools
