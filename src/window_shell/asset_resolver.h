// Maps a request path on the application-local origin to an asset key. Every path resolves:
// the last resort is the terminal page, so a page never sees a failed load from our own origin.
#pragma once

#include "manifest/asset_table.h"

#include <string>
#include <string_view>

namespace tovik::shell {

std::string resolve_asset_key(std::string_view request_path, const manifest::AssetSource& assets);

// The MIME type from the key's extension, and from the leading bytes where the name has none.
std::string_view content_type_for(std::string_view key, std::string_view body);

} // namespace tovik::shell
