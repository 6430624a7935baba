#include "manifest/asset_table.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <set>

namespace tovik::manifest {
namespace {

std::string script_hash(const std::string& plain) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(plain.data(), plain.size(), digest, &size, EVP_sha256(), nullptr);
    std::string encoded(4 * ((size + 2) / 3) + 1, '\0');
    int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), digest,
                                 static_cast<int>(size));
    encoded.resize(static_cast<std::size_t>(length));
    return "'sha256-" + encoded + "'";
}

TEST(AssetTable, HoldsTheFrontEndWithSharedBodiesStoredOnce) {
    auto table = AssetTable::embedded();
    std::set<std::string_view> keys;
    for (const auto& row : table.rows())
        keys.insert(row.key);
    const std::set<std::string_view> expected = {
        "/app.js",
        "/favicon.ico",
        "/icon.png",
        "/icon.svg",
        "/index.html",
        "/splash.html",
        "/style.css",
        "/tovik-logo-180.png",
        "/tovik-logo.svg",
        "/vazirmatn-var.woff2",
        "/vazirmatn.woff2",
        "/vendor/vazirmatn/OFL.txt",
        "/vendor/xterm/LICENSE",
        "/vendor/xterm/addon-fit.js",
        "/vendor/xterm/addon-search.js",
        "/vendor/xterm/addon-web-links.js",
        "/vendor/xterm/xterm.css",
        "/vendor/xterm/xterm.js",
    };
    EXPECT_EQ(keys, expected);

    // The two pairs share one stored body, not just equal bytes.
    auto body_of = [&](std::string_view key) {
        for (const auto& row : table.rows())
            if (row.key == key)
                return row.compressed;
        return static_cast<const char*>(nullptr);
    };
    EXPECT_EQ(body_of("/vazirmatn.woff2"), body_of("/vazirmatn-var.woff2"));
    EXPECT_EQ(body_of("/tovik-logo.svg"), body_of("/icon.svg"));
    EXPECT_NE(body_of("/app.js"), body_of("/style.css"));

    // Every body decompresses to its recorded size, and the font to a real WOFF2 file.
    for (const auto& row : table.rows()) {
        SCOPED_TRACE(row.key);
        auto plain = table.get(row.key);
        ASSERT_TRUE(plain.has_value());
        EXPECT_EQ(plain->size(), row.plain_size);
    }
    EXPECT_TRUE(table.get("/vazirmatn.woff2")->starts_with("wOF2"));
    EXPECT_FALSE(table.get("/nope.js").has_value());
    EXPECT_FALSE(table.get("index.html").has_value()); // keys carry the leading slash
}

TEST(AssetTable, ScriptHashesMatchTheDecompressedScriptsInOrder) {
    auto table = AssetTable::embedded();
    const std::string_view order[] = {"/app.js", "/vendor/xterm/addon-web-links.js",
                                      "/vendor/xterm/addon-search.js", "/vendor/xterm/addon-fit.js",
                                      "/vendor/xterm/xterm.js"};
    auto hashes = table.script_hashes_for("/index.html");
    ASSERT_EQ(hashes.size(), std::size(order));
    for (std::size_t i = 0; i < hashes.size(); ++i) {
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(hashes[i].size(), 53u);
        EXPECT_EQ(hashes[i], script_hash(*table.get(order[i])));
    }
}

} // namespace
} // namespace tovik::manifest
