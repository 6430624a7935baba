// A long call's JSON read with simdjson: on a chunk of a download or a paste it is many times
// faster than the general reader, which reads a long string character by character.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tovik::shell {

// The value of `text`, or nothing whenever this reader cannot vouch for giving what the general
// reader gives: any error (not JSON, not UTF-8, an escaped lone surrogate), a number that does not
// fit 64 bits, a value nested past the call depth limit. The general reader then has the last
// word on the text.
std::optional<nlohmann::json> read_json_fast(std::string_view text);

// The bytes this reader may read past a text's end, which a text read in place must have
// allocated beyond its size.
inline constexpr std::size_t fast_json_padding = 64;

// The same, reading `text` where it stands (its capacity grown by the padding first unless it
// has it) and emptying it, its memory given back, once it is read and before the value is built,
// so that a long call is never held in more than two forms at once. When it gives nothing the
// text is left as it was, for the general reader.
std::optional<nlohmann::json> read_json_fast_taking(std::string& text);

} // namespace tovik::shell
