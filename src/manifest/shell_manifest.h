// The compiled-in, read-only record that tells the window shell who the application is, what it
// serves and who may call what. Built once at start-up; nothing changes it afterwards.
#pragma once

#include "common/result.h"
#include "manifest/asset_table.h"
#include "manifest/command_acl.h"
#include "manifest/edition.h"
#include "manifest/permission_manifest.h"
#include "manifest/window_icon.h"

#include <array>
#include <optional>
#include <string_view>

namespace tovik::manifest {

struct ShellConfig {
    std::string_view product_name;
    std::string_view version;
    std::string_view identifier;
    // Pages get the shell's page API (invoke, event listening).
    bool global_api_enabled = true;
    // None: no policy header or meta element is added to served pages, so the terminal page's
    // inline script runs; the script hashes are carried all the same.
    std::optional<std::string_view> content_security_policy;
    std::array<std::string_view, 5> bundle_icons{"32x32.png", "128x128.png", "128x128@2x.png",
                                                 "icon.png", "icon.ico"};
};

struct ShellManifest {
    ShellConfig config;
    AssetTable assets;
    IconImage window_icon;
    ProductInfo product;
    PermissionManifestMap permissions;
    CommandAcl acl;
};

// Builds the record of the program that is `product` around the asset table; fails only when a
// pattern of the access table does not compile.
Result<ShellManifest> build_shell_manifest(AssetTable assets, const ProductInfo& product);

} // namespace tovik::manifest
