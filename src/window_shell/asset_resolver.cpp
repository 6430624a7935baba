#include "window_shell/asset_resolver.h"

#include "url/percent_encoding.h"

#include <vector>

namespace tovik::shell {

namespace {

// The path's components: empty and "." components fall away, as they do for a file path.
std::string join_components(std::string_view path) {
    std::string key;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".") {
            key += '/';
            key += part;
        }
        start = end + 1;
    }
    return key;
}

} // namespace

std::string resolve_asset_key(std::string_view request_path, const manifest::AssetSource& assets) {
    std::string_view path = request_path;
    if (path.ends_with('/'))
        path.remove_suffix(1);
    std::string decoded = url::percent_decode(path);
    std::string key = decoded.empty() ? "/index.html" : join_components(decoded);
    if (key.empty())
        key = "/index.html";
    for (const std::string& candidate : {key, key + ".html", key + "/index.html"})
        if (assets.contains(candidate))
            return candidate;
    return "/index.html";
}

std::string_view content_type_for(std::string_view key, std::string_view body) {
    struct Extension {
        std::string_view suffix;
        std::string_view type;
    };
    static constexpr Extension types[] = {
        {".html", "text/html"},   {".js", "text/javascript"},   {".mjs", "text/javascript"},
        {".css", "text/css"},     {".svg", "image/svg+xml"},    {".png", "image/png"},
        {".ico", "image/x-icon"}, {".woff2", "font/woff2"},     {".json", "application/json"},
        {".txt", "text/plain"},   {".map", "application/json"},
    };
    for (const auto& entry : types)
        if (key.ends_with(entry.suffix))
            return entry.type;
    if (body.starts_with("\x89PNG"))
        return "image/png";
    if (body.starts_with("wOF2"))
        return "font/woff2";
    if (body.starts_with("<!doctype") || body.starts_with("<!DOCTYPE") || body.starts_with("<html"))
        return "text/html";
    for (unsigned char c : body.substr(0, 512))
        if (c < 0x09 || (c > 0x0d && c < 0x20))
            return "application/octet-stream";
    return "text/plain";
}

} // namespace tovik::shell
