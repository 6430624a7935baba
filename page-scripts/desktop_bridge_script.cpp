#include "page-scripts/desktop_bridge_script.h"

#include "common/build_settings.h"
#include "page_scripts/embedded_page_scripts.h" // generated

#include <string>

namespace tovik::page_scripts {

namespace {

// The node tests fill the same placeholders the same way, so they test the text shipped here.
std::string fill(std::string text, std::string_view name, std::string_view value) {
    for (std::size_t at = text.find(name); at != std::string::npos;
         at = text.find(name, at + value.size()))
        text.replace(at, name.size(), value);
    return text;
}

} // namespace

std::string_view desktop_bridge() {
    static const std::string script =
        fill(std::string(embedded::desktop_bridge), "@PLATFORM_DOMAIN@", settings::platform_domain);
    return script;
}

} // namespace tovik::page_scripts
