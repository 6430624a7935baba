#pragma once

#include "common/result.h"

#include <string>

namespace tovik::tools {

// Writes `content` to `path` unless the file already holds exactly that, so that a generator run
// with unchanged input leaves timestamps alone and nothing downstream rebuilds.
Result<void> write_if_changed(const std::string& path, const std::string& content);

} // namespace tovik::tools
