#include "manifest/shell_manifest.h"

#include <gtest/gtest.h>

namespace tovik::manifest {
namespace {

TEST(ShellManifest, CarriesOneIdentityEverywhere) {
    auto manifest = build_shell_manifest(AssetTable::embedded());
    ASSERT_TRUE(manifest.ok()) << manifest.error().text();
    EXPECT_EQ(manifest->config.product_name, "Tovik-terminal");
    EXPECT_EQ(manifest->config.product_name, manifest->product.name);
    EXPECT_EQ(manifest->config.version, "1.0.0");
    EXPECT_EQ(manifest->config.version, manifest->product.version_text);
    EXPECT_EQ(manifest->config.identifier, "io.tovik.desktop.terminal");
    EXPECT_EQ(manifest->product.version.major, 1u);
    EXPECT_EQ(manifest->product.version.minor, 0u);
    EXPECT_EQ(manifest->product.version.patch, 0u);
    EXPECT_TRUE(manifest->product.version.pre_release.empty());
    EXPECT_TRUE(manifest->product.version.build_metadata.empty());
    EXPECT_EQ(manifest->product.description, "Tovik desktop standalone \u2014 terminal");
    EXPECT_EQ(manifest->product.description.size(), 37u);
    EXPECT_EQ(manifest->product.module_name, "tovik_terminal");
    EXPECT_FALSE(manifest->config.content_security_policy.has_value());
    EXPECT_TRUE(manifest->config.global_api_enabled);
    EXPECT_EQ(manifest->window_icon.width, 16u);
    EXPECT_EQ(manifest->acl.allowed().size(), 148u);
    EXPECT_EQ(manifest->permissions.size(), 11u);
}

} // namespace
} // namespace tovik::manifest
