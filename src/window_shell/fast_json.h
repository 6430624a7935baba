// A long call's JSON read with simdjson: on a chunk of a download or a paste it is many times
// faster than the general reader, which reads a long string character by character.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace tovik::shell {

// The value of `text`, or nothing whenever this reader cannot vouch for giving what the general
// reader gives: any error (not JSON, not UTF-8, an escaped lone surrogate), a number that does not
// fit 64 bits, a value nested past the call depth limit. The general reader then has the last
// word on the text.
std::optional<nlohmann::json> read_json_fast(std::string_view text);

} // namespace tovik::shell
