// The remote-desktop commands answer only in the remote-desktop edition.
#pragma once

#include <string_view>

namespace tovik::remote {

inline constexpr std::string_view not_remote_desktop_text = "not the remote-desktop app";

// A plain substring test on the compiled-in panel address, not on the address actually loaded.
bool is_remote_desktop_app(std::string_view panel_url);

} // namespace tovik::remote
