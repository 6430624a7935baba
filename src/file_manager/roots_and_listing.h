// Where browsing starts (home, its known folders, the mounted volumes) and one folder's items.
#pragma once

#include "common/quoted_text.h"
#include "common/result.h"

#include <nlohmann/json.hpp>

#include <string>

namespace tovik::file_manager {

// {drives, places, sep}.
nlohmann::json fm_roots();

// {entries, parent, path}, or the system's error text when the folder cannot be listed.
Result<JsonText> fm_list(const std::string& path);

} // namespace tovik::file_manager
