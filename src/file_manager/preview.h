// What the page shows of a file without opening it elsewhere: small media whole, the start of
// anything else as text, or word that it is too big or not text.
#pragma once

#include "common/result.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tovik::file_manager {

inline constexpr std::uint64_t media_preview_max = 12'582'912;
inline constexpr std::size_t text_preview_max = 262'144;
inline constexpr std::size_t nul_scan_len = 8'000;

// The media type previewed for a lower-cased extension, or nothing.
std::optional<std::string_view> media_type(std::string_view extension);

// Standard base64 with padding, in one line.
std::string base64(std::string_view bytes);

// {data, kind "media", mime}, {kind "big"}, {kind "binary"} or {kind "text", text, truncated}.
Result<nlohmann::json> fm_preview(const std::string& path);

} // namespace tovik::file_manager
