// The permission manifests: for every command a page may call, an allow- and a deny- permission,
// and per group a default set. The access table is resolved from them when the program is built;
// at run time they are kept beside it for reading only.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::manifest {

// The group of the application's own commands; every other group is "core" or "core:NAME".
inline constexpr std::string_view own_group = "__app-acl__";

struct PermissionEntry {
    std::string identifier; // "allow-fm-copy", "deny-fm-copy"
    std::vector<std::string> commands_allowed;
    std::vector<std::string> commands_denied;
};

struct PermissionGroup {
    std::string identifier; // "default" for a default set
    std::string description;
    std::vector<std::string> permissions; // references, in their listed order
};

struct PermissionManifest {
    std::optional<PermissionGroup> default_set;
    std::map<std::string, PermissionEntry> permissions;
    std::map<std::string, PermissionGroup> named_sets;
};

using PermissionManifestMap = std::map<std::string, PermissionManifest>;

// The permission identifier of a command: "allow-" or "deny-" and the name with "-" for "_".
enum class PermissionKind { Allow, Deny };
std::string permission_identifier(PermissionKind kind, std::string_view command);

// The shape of the generated data (written by tools/acl). An empty command means none.
struct PermissionEntryRow {
    std::string_view identifier;
    std::string_view allowed_command;
    std::string_view denied_command;
};

struct PermissionManifestRow {
    std::string_view group;
    bool has_default_set = false;
    std::span<const std::string_view> default_set;
    std::span<const PermissionEntryRow> permissions; // ascending byte order of identifier
};

PermissionManifestMap build_permission_manifests(std::span<const PermissionManifestRow> rows);

// The manifests compiled into the program; defined in the generated data (tovik_acl_data).
std::span<const PermissionManifestRow> embedded_permission_rows();
PermissionManifestMap build_permission_manifests();

} // namespace tovik::manifest
