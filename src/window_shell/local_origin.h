// The application-local origin: the embedded pages are served on a scheme of our own. A page is
// local only when both its scheme and its host are exactly ours; no http page on any port of this
// machine counts.
#pragma once

#include "url/url.h"

#include <string>
#include <string_view>

namespace tovik::shell {

inline constexpr std::string_view local_scheme = "tovik";
inline constexpr std::string_view local_host = "localhost";

// "tovik://localhost/" followed by the asset path without its leading "/".
std::string local_url(std::string_view asset_path);

bool is_local_page(const url::Url& address);

} // namespace tovik::shell
