#include "manifest/shell_manifest.h"

namespace tovik::manifest {

Result<ShellManifest> build_shell_manifest(AssetTable assets, const ProductInfo& product) {
    TRY_ASSIGN(CommandAcl acl, CommandAcl::build());
    ShellConfig config{product.name, product.version_text, product.identifier};
    return ShellManifest{config,
                         std::move(assets),
                         DEFAULT_WINDOW_ICON,
                         product,
                         build_permission_manifests(),
                         std::move(acl)};
}

} // namespace tovik::manifest
