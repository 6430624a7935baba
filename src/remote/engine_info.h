// The answer of tovik_rd_info, made from what the engine printed for "--tovik-info".
#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace tovik::remote {

// The engine's information line is the last line that starts with "{" (after leading blanks);
// the engine may print other lines before and after it. A missing or unparsable line, or one nested
// deeper than the page bridge takes a call, counts as an empty object. `installed` is always true
// here, and `id` is null unless `service` is true.
nlohmann::json information_result(std::string_view engine_output);

} // namespace tovik::remote
