#include "page-scripts/desktop_bridge_script.h"

#include "common/build_settings.h"
#include "common/text_fill.h"
#include "page_scripts/embedded_page_scripts.h" // generated

#include <string>

namespace tovik::page_scripts {

std::string_view desktop_bridge() {
    static const std::string script =
        // The node tests fill the same placeholder the same way, so they test the text shipped
        // here.
        fill_placeholder(std::string(embedded::desktop_bridge), "@PLATFORM_DOMAIN@",
                         settings::platform_domain);
    return script;
}

} // namespace tovik::page_scripts
