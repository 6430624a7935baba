// One call as the page bridge posts it: a JSON text with the command, its arguments (JSON, or raw
// bytes in base64), the callback and error ids the answer goes to, and the invoke key.
#pragma once

#include "common/result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tovik::shell {

struct RawBytes {
    std::string bytes;
};

using CallArgs = std::variant<nlohmann::json, RawBytes>;

struct PageCall {
    std::string command;
    CallArgs args;
    std::uint32_t callback_id = 0;
    std::uint32_t error_id = 0;
    std::string key;
};

// A call that cannot be taken. When its ids could be read, the page is told why.
struct MalformedCall {
    std::optional<std::uint32_t> error_id;
    std::string text;
};

std::variant<PageCall, MalformedCall> parse_page_call(std::string_view message);

} // namespace tovik::shell
