// Writes the permission manifests and the resolved access table as C++ static data, in the shapes
// of manifest/permission_manifest.h and manifest/command_acl.h.
#pragma once

#include "capability_file.h"
#include "capability_resolver.h"
#include "manifest/permission_manifest.h"

#include <string>
#include <vector>

namespace tovik::tools::acl {

struct AclSourceInput {
    std::vector<std::string> source_names; // named on the first line
    const manifest::PermissionManifestMap* manifests = nullptr;
    const Capability* capability = nullptr;
    const ResolvedAccess* access = nullptr;
};

std::string write_acl_source(const AclSourceInput& input);

// A C++ string literal holding `text` exactly.
std::string cpp_string(std::string_view text);

} // namespace tovik::tools::acl
