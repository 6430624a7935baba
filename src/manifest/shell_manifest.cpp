#include "manifest/shell_manifest.h"

namespace tovik::manifest {

Result<ShellManifest> build_shell_manifest(AssetTable assets) {
    TRY_ASSIGN(CommandAcl acl, CommandAcl::build());
    ShellConfig config{product_info.name, product_info.version_text, product_info.identifier};
    return ShellManifest{config,
                         std::move(assets),
                         DEFAULT_WINDOW_ICON,
                         product_info,
                         build_permission_manifests(),
                         std::move(acl)};
}

} // namespace tovik::manifest
