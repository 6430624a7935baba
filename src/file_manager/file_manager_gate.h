// The file-manager commands answer only in the file-manager edition.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovik::file_manager {

// Nothing when `panel_url` (the compiled-in start address) names the file-manager panel; else the
// refusal text.
std::optional<std::string> require_file_manager_app(std::string_view panel_url);

} // namespace tovik::file_manager
