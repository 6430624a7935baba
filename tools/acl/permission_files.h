// The permission files under manifest/permissions: one group each, with its commands and its
// default set. From them come the permission manifests, two permissions per command.
#pragma once

#include "common/result.h"
#include "manifest/permission_manifest.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tovik::tools::acl {

struct PermissionFile {
    std::string path;
    std::string group;
    std::vector<std::string> commands;
    std::optional<std::vector<std::string>> default_set;
};

// Every *.json file directly in `directory`, in ascending byte order of the file name.
Result<std::vector<PermissionFile>> read_permission_files(const std::string& directory);

struct PermissionModel {
    manifest::PermissionManifestMap manifests;
    std::map<std::string, std::string> file_of_group; // for messages
};

// Checks the files against each other (group identifiers, command names, default-set members,
// cycles through default sets) and builds the manifests.
Result<PermissionModel> build_permission_model(const std::vector<PermissionFile>& files);

// A reference split at its last ":", since group identifiers hold ":" themselves.
struct PermissionReference {
    bool qualified = false; // false for a bare identifier, which names an entry of its own group
    std::string group;
    std::string identifier; // "default" names the group's default set
};
PermissionReference split_reference(std::string_view reference);

} // namespace tovik::tools::acl
