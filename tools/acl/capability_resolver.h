// Resolves a capability's permission references against the permission manifests into the
// command keys of the access table.
#pragma once

#include "capability_file.h"
#include "permission_files.h"

#include <set>
#include <string>
#include <string_view>

namespace tovik::tools::acl {

// The key a page calls a command by: the bare name for the own group, "plugin:NAME|command" for
// the group "core:NAME".
std::string command_key(std::string_view group, std::string_view command);

struct ResolvedAccess {
    std::set<std::string> allowed; // ascending byte order; a command reached twice is one key
    std::set<std::string> denied;
};

Result<ResolvedAccess> resolve_capability(const Capability& capability,
                                          const PermissionModel& model);

} // namespace tovik::tools::acl
