// Running what the page names: a program, a document or a link.
#pragma once

#include "common/result.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::system_monitor {

// `environment` replaces the one the started program gets; the command passes none (ours).
Result<nlohmann::json> sysmon_run(std::string_view panel_url, std::string_view cmd,
                                  const std::optional<std::vector<std::string>>& environment = {});

} // namespace tovik::system_monitor
