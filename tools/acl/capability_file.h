// A capability file under manifest/capabilities: which origins and which window labels get the
// permissions it lists. Remote patterns name the platform's hosts by placeholder, so the hosts
// stay build settings.
#pragma once

#include "common/result.h"

#include <string>
#include <vector>

namespace tovik::tools::acl {

struct HostSettings {
    std::string panel_host;      // ${PANEL_HOST}
    std::string globe_host;      // ${GLOBE_HOST}
    std::string platform_domain; // ${PLATFORM_DOMAIN}
};

struct Capability {
    std::string path;
    std::string identifier;
    bool local = false;
    std::vector<std::string> remote; // placeholders substituted; every pattern compiles
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
    std::vector<std::string> permissions; // references, each naming its group
};

Result<std::string> substitute_hosts(const std::string& pattern, const HostSettings& hosts);

// Reads and checks the file: fields, placeholders, and that every label and URL pattern compiles.
Result<Capability> read_capability(const std::string& path, const HostSettings& hosts);

} // namespace tovik::tools::acl
