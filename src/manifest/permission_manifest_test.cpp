#include "manifest/permission_manifest.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tovik::manifest {
namespace {

struct GroupFile {
    std::vector<std::string> commands;
    std::optional<std::vector<std::string>> default_set;
};

// The permission files as written, read independently of the generator.
std::map<std::string, GroupFile> read_group_files() {
    std::map<std::string, GroupFile> groups;
    for (const auto& entry :
         std::filesystem::directory_iterator(TOVIK_SOURCE_DIR "/manifest/permissions")) {
        std::ifstream in(entry.path());
        nlohmann::json json = nlohmann::json::parse(in);
        GroupFile file;
        file.commands = json.at("commands").get<std::vector<std::string>>();
        if (json.contains("default"))
            file.default_set = json.at("default").get<std::vector<std::string>>();
        groups[json.at("identifier").get<std::string>()] = file;
    }
    return groups;
}

TEST(PermissionManifest, HoldsElevenGroupsWithTwoPermissionsPerCommand) {
    const struct {
        const char* group;
        std::size_t commands;
        std::optional<std::size_t> default_set;
    } rows[] = {
        {"__app-acl__", 56, std::nullopt},
        {"core", 0, 9},
        {"core:app", 15, 8},
        {"core:event", 4, 4},
        {"core:image", 5, 5},
        {"core:menu", 22, 22},
        {"core:path", 8, 8},
        {"core:resources", 1, 1},
        {"core:tray", 12, 12},
        {"core:webview", 18, 4},
        {"core:window", 78, 28},
    };
    PermissionManifestMap map = build_permission_manifests();
    ASSERT_EQ(map.size(), std::size(rows));
    std::size_t commands = 0;
    std::size_t permissions = 0;
    auto group = map.begin();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.group);
        ASSERT_EQ(group->first, row.group); // the map's order is the byte order of the rows
        const PermissionManifest& manifest = group->second;
        std::size_t allows = 0;
        for (const auto& [identifier, entry] : manifest.permissions) {
            SCOPED_TRACE(identifier);
            EXPECT_EQ(identifier, entry.identifier);
            bool allow = identifier.starts_with("allow-");
            allows += allow;
            const auto& own_side = allow ? entry.commands_allowed : entry.commands_denied;
            const auto& other_side = allow ? entry.commands_denied : entry.commands_allowed;
            ASSERT_EQ(own_side.size(), 1u);
            EXPECT_TRUE(other_side.empty());
            EXPECT_EQ(permission_identifier(allow ? PermissionKind::Allow : PermissionKind::Deny,
                                            own_side[0]),
                      identifier);
        }
        EXPECT_EQ(allows, row.commands);
        EXPECT_EQ(manifest.permissions.size(), 2 * row.commands);
        ASSERT_EQ(manifest.default_set.has_value(), row.default_set.has_value());
        if (row.default_set) {
            EXPECT_EQ(manifest.default_set->identifier, "default");
            EXPECT_EQ(manifest.default_set->description, "");
            EXPECT_EQ(manifest.default_set->permissions.size(), *row.default_set);
        }
        EXPECT_TRUE(manifest.named_sets.empty());
        commands += allows;
        permissions += manifest.permissions.size();
        ++group;
    }
    EXPECT_EQ(commands, 219u);
    EXPECT_EQ(permissions, 438u);
}

TEST(PermissionManifest, EqualsThePermissionFiles) {
    PermissionManifestMap map = build_permission_manifests();
    std::map<std::string, GroupFile> files = read_group_files();
    ASSERT_EQ(map.size(), files.size());
    for (const auto& [group, file] : files) {
        SCOPED_TRACE(group);
        ASSERT_TRUE(map.contains(group));
        const PermissionManifest& manifest = map.at(group);
        for (const std::string& command : file.commands) {
            SCOPED_TRACE(command);
            std::string dashed = command;
            std::replace(dashed.begin(), dashed.end(), '_', '-');
            ASSERT_TRUE(manifest.permissions.contains("allow-" + dashed));
            ASSERT_TRUE(manifest.permissions.contains("deny-" + dashed));
            EXPECT_EQ(manifest.permissions.at("allow-" + dashed).commands_allowed,
                      std::vector<std::string>{command});
            EXPECT_EQ(manifest.permissions.at("deny-" + dashed).commands_denied,
                      std::vector<std::string>{command});
        }
        ASSERT_EQ(manifest.default_set.has_value(), file.default_set.has_value());
        if (file.default_set) {
            EXPECT_EQ(manifest.default_set->permissions, *file.default_set);
        }
    }
}

TEST(PermissionManifest, ReplacesEveryUnderscoreInIdentifiers) {
    const struct {
        PermissionKind kind;
        const char* command;
        const char* identifier;
    } rows[] = {
        {PermissionKind::Allow, "set_icon_with_as_template", "allow-set-icon-with-as-template"},
        {PermissionKind::Deny, "tovik_signin_forget_here", "deny-tovik-signin-forget-here"},
        {PermissionKind::Allow, "close", "allow-close"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        EXPECT_EQ(permission_identifier(row.kind, row.command), row.identifier);
    }
}

TEST(PermissionManifest, KeepsEqualIdentifiersApartByGroup) {
    PermissionManifestMap map = build_permission_manifests();
    const struct {
        const char* identifier;
        std::vector<std::string> groups;
    } rows[] = {
        {"allow-new", {"core:image", "core:menu", "core:tray"}},
        {"allow-set-icon", {"core:menu", "core:tray", "core:window"}},
        {"allow-close", {"core:resources", "core:window"}},
        {"allow-set-enabled", {"core:menu", "core:window"}},
        {"allow-set-title", {"core:tray", "core:window"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.identifier);
        std::vector<std::string> holders;
        for (const auto& [group, manifest] : map)
            if (manifest.permissions.contains(row.identifier))
                holders.push_back(group);
        EXPECT_EQ(holders, row.groups);
    }
}

} // namespace
} // namespace tovik::manifest
