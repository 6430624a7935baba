// One call as the page bridge posts it: a JSON text with the command, its arguments (JSON, or raw
// bytes in base64), the callback and error ids the answer goes to, and the invoke key.
#pragma once

#include "common/result.h"

#include <nlohmann/json.hpp>

#include <cstddef>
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

// The longest call text the bridge script posts, in UTF-16 code units (the engine's length). No
// real call comes near it: a download chunk of a few MiB is a few MiB more of base64. The script
// refuses a longer one before the engine copies it into a message for the UI thread, posting only
// a notice with the call's ids instead, so that the call is answered.
inline constexpr std::size_t max_call_length = 64 * 1024 * 1024;
// A call longer than this (UTF-16 code units) is posted in pieces of at most this length: each
// but the last begins with call_piece_mark, the last with call_last_piece_mark. A whole call
// always begins with "{".
inline constexpr std::size_t call_piece_length = 1024 * 1024;
inline constexpr char call_piece_mark = '\x1e';
inline constexpr char call_last_piece_mark = '\x1f';
// Calls from this length on are first given to the fast reader (fast_json.h).
inline constexpr std::size_t read_fast_from = 64 * 1024;
// How deep a call's values may nest; no command's arguments go past a few levels.
inline constexpr int max_call_depth = 128;

// `text` as JSON (discarded when it is none) with no value nested past max_call_depth: deeper
// values are not built at all, the reader goes on through them cheaply, and `too_deep` tells
// that one was met. Building, writing and freeing them would take recursion that a thread's
// stack cannot hold.
inline nlohmann::json parse_within_call_depth(std::string_view text, bool& too_deep) {
    too_deep = false;
    auto limit_depth = [&too_deep](int depth, nlohmann::json::parse_event_t event,
                                   nlohmann::json&) {
        if (depth <= max_call_depth || (event != nlohmann::json::parse_event_t::object_start &&
                                        event != nlohmann::json::parse_event_t::array_start))
            return true;
        too_deep = true;
        return false;
    };
    return nlohmann::json::parse(text, limit_depth, false);
}

// A call that cannot be taken. When its ids could be read, the page is told why.
struct MalformedCall {
    std::optional<std::uint32_t> error_id;
    std::string text;
};

std::variant<PageCall, MalformedCall> parse_page_call(std::string_view message);
// The same for a message the caller gives up: a long one is read where it stands and let go as
// soon as it is read (see read_json_fast_taking), so a download's chunk is not held twice over.
std::variant<PageCall, MalformedCall> parse_page_call_taking(std::string&& message);

} // namespace tovik::shell
