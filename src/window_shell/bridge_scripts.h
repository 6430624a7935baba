// The page bridge's two scripts, with the invoke key and names filled in.
#pragma once

#include <string>
#include <string_view>

namespace tovik::shell {

inline constexpr std::string_view bridge_world = "tovik-bridge";
inline constexpr std::string_view bridge_channel = "tovikIpc";
inline constexpr std::string_view bridge_request_event = "__tovik_ipc";

// For the bridge's isolated world; holds the key.
std::string bridge_isolated_script(std::string_view invoke_key);
// For the page's world: invoke, callbacks, event listening.
std::string bridge_page_script();

} // namespace tovik::shell
