// The listing and the search answer with JSON text; the tests read it back to look inside.
#pragma once

#include "common/quoted_text.h"
#include "common/result.h"

#include <nlohmann/json.hpp>

namespace tovik::file_manager::testing {

inline Result<nlohmann::json> as_json(Result<JsonText> answer) {
    if (!answer)
        return std::move(answer).error();
    return nlohmann::json::parse(answer->text);
}

} // namespace tovik::file_manager::testing
