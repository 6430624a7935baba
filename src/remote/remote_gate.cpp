#include "remote/remote_gate.h"

namespace tovik::remote {

bool is_remote_desktop_app(std::string_view panel_url) {
    return panel_url.find("app/remote-desktop") != std::string_view::npos;
}

} // namespace tovik::remote
