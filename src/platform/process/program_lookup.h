// Finding the file a program name stands for.
#pragma once

#include "common/result.h"

#include <string>
#include <string_view>
#include <vector>

namespace tovik::process {

// A name with "/" is returned as given. A bare name is searched in the absolute entries of
// `search_path` (colon-separated), in order; empty, "." and other relative entries are skipped so
// a file planted in the current directory is never picked up. Fails with ENOENT when nothing is
// found, or EACCES when only files that may not be executed were found.
Result<std::string> find_program(std::string_view name, std::string_view search_path);

// The search path a child gets: PATH from `environment` when it is a replacement list holding
// one, else ours, else a fixed default.
std::string search_path_for(const std::vector<std::string>* environment);

} // namespace tovik::process
