// The desktop bridge page script, as the shell injects it into its windows' pages.
#pragma once

#include <string_view>

namespace tovik::page_scripts {

// The script with this build's platform domain filled in. The text lives for the whole process.
std::string_view desktop_bridge();

} // namespace tovik::page_scripts
