#include "window_shell/asset_resolver.h"

#include <gtest/gtest.h>

namespace tovik::shell {
namespace {

TEST(AssetResolver, ResolvesRequestPathsAgainstTheEmbeddedTable) {
    auto table = manifest::AssetTable::embedded();
    struct Row {
        std::string_view path;
        std::string_view key;
    };
    const Row rows[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/splash", "/splash.html"},
        {"/splash/", "/splash.html"},
        {"/%73plash.html", "/splash.html"},
        {"/vendor/xterm/", "/index.html"}, // the folder has no index page
        {"/vendor//xterm/./xterm.js", "/vendor/xterm/xterm.js"},
        {"/nope.js", "/index.html"},
        {"/vendor/xterm/LICENSE", "/vendor/xterm/LICENSE"},
        {"/index", "/index.html"},
        {"/app.js", "/app.js"},
        {"/APP.JS", "/index.html"}, // keys are exact
        {"/%zz", "/index.html"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.path));
        EXPECT_EQ(resolve_asset_key(row.path, table), row.key);
    }
}

TEST(AssetResolver, NamesContentTypes) {
    struct Row {
        std::string_view key;
        std::string_view body;
        std::string_view type;
    };
    const Row rows[] = {
        {"/index.html", "", "text/html"},
        {"/app.js", "", "text/javascript"},
        {"/style.css", "", "text/css"},
        {"/icon.svg", "", "image/svg+xml"},
        {"/icon.png", "", "image/png"},
        {"/favicon.ico", "", "image/x-icon"},
        {"/vazirmatn.woff2", "", "font/woff2"},
        {"/vendor/xterm/LICENSE", "Copyright (c) 2017", "text/plain"},
        {"/blob", std::string_view("\x89PNG\r\n", 6), "image/png"},
        {"/blob", std::string_view("a\0b", 3), "application/octet-stream"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.key));
        EXPECT_EQ(content_type_for(row.key, row.body), row.type);
    }
}

} // namespace
} // namespace tovik::shell
