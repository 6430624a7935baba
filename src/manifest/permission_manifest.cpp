#include "manifest/permission_manifest.h"

#include <algorithm>

namespace tovik::manifest {

std::string permission_identifier(PermissionKind kind, std::string_view command) {
    std::string out = kind == PermissionKind::Allow ? "allow-" : "deny-";
    out += command;
    std::replace(out.begin(), out.end(), '_', '-');
    return out;
}

PermissionManifestMap build_permission_manifests(std::span<const PermissionManifestRow> rows) {
    PermissionManifestMap map;
    for (const PermissionManifestRow& row : rows) {
        PermissionManifest manifest;
        if (row.has_default_set) {
            PermissionGroup set;
            set.identifier = "default";
            set.permissions.assign(row.default_set.begin(), row.default_set.end());
            manifest.default_set = std::move(set);
        }
        for (const PermissionEntryRow& entry_row : row.permissions) {
            PermissionEntry entry;
            entry.identifier = entry_row.identifier;
            if (!entry_row.allowed_command.empty())
                entry.commands_allowed.emplace_back(entry_row.allowed_command);
            if (!entry_row.denied_command.empty())
                entry.commands_denied.emplace_back(entry_row.denied_command);
            manifest.permissions.emplace(entry.identifier, std::move(entry));
        }
        map.emplace(row.group, std::move(manifest));
    }
    return map;
}

} // namespace tovik::manifest
