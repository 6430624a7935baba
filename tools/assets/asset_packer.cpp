#include "asset_packer.h"

#include "digest.h"
#include "generated_file.h"

#include <brotli/encode.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace tovik::tools {

namespace {

struct Row {
    std::string key;
    std::string source;
    std::size_t body_index = 0;
};

struct Body {
    std::string plain;
    std::string compressed;
};

Result<std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Error::message("missing asset file " + path);
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
}

std::string resolve_source(const PackerOptions& options, const std::string& source) {
    if (source.starts_with("@icons/"))
        return options.icons_dir + "/" + source.substr(7);
    if (source.starts_with("@web/"))
        return options.web_dir + "/" + source.substr(5);
    if (source.starts_with("@npm/"))
        return options.npm_dir + "/" + source.substr(5);
    return options.source_dir + "/" + source;
}

BrotliEncoderMode mode_for(const std::string& key) {
    if (key.ends_with(".woff2"))
        return BROTLI_MODE_FONT;
    if (key.ends_with(".png") || key.ends_with(".ico"))
        return BROTLI_MODE_GENERIC;
    return BROTLI_MODE_TEXT;
}

Result<std::string> compress(const std::string& plain, BrotliEncoderMode mode) {
    std::string out(BrotliEncoderMaxCompressedSize(plain.size()), '\0');
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, mode, plain.size(),
                               reinterpret_cast<const uint8_t*>(plain.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data())))
        return Error::message("brotli compression failed");
    out.resize(size);
    return out;
}

// Octal escapes have at most three digits, so no following character can extend them.
void write_bytes_literal(std::ostream& out, const std::string& bytes) {
    out << '"';
    std::size_t column = 0;
    for (unsigned char c : bytes) {
        if (column >= 96) {
            out << "\"\n    \"";
            column = 0;
        }
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
            out << static_cast<char>(c);
            column += 1;
        } else {
            static const char digits[] = "01234567";
            out << '\\' << digits[(c >> 6) & 7] << digits[(c >> 3) & 7] << digits[c & 7];
            column += 4;
        }
    }
    out << '"';
}

} // namespace

Result<void> pack_assets(const PackerOptions& options) {
    TRY_ASSIGN(std::string list_text, read_file(options.list_path));
    nlohmann::json list = nlohmann::json::parse(list_text, nullptr, false);
    if (list.is_discarded() || !list.contains("assets") || !list["assets"].is_array())
        return Error::message(options.list_path + ": not a JSON object with an \"assets\" list");

    std::vector<Row> rows;
    std::vector<Body> bodies;
    std::map<std::string, std::size_t> body_by_content;
    std::set<std::string> keys;
    for (const auto& item : list["assets"]) {
        if (!item.is_object() || !item.contains("key") || !item["key"].is_string() ||
            !item.contains("source") || !item["source"].is_string())
            return Error::message(options.list_path + ": every asset needs a key and a source");
        Row row{item["key"].get<std::string>(), item["source"].get<std::string>()};
        if (!row.key.starts_with("/") || row.key.find("//") != std::string::npos ||
            row.key.ends_with("/"))
            return Error::message("asset key " + row.key + " must be a path with a leading /");
        if (!keys.insert(row.key).second)
            return Error::message("asset key " + row.key + " is listed twice");
        TRY_ASSIGN(std::string plain, read_file(resolve_source(options, row.source)));
        auto found = body_by_content.find(plain);
        if (found != body_by_content.end()) {
            row.body_index = found->second;
        } else {
            TRY_ASSIGN(std::string compressed, compress(plain, mode_for(row.key)));
            row.body_index = bodies.size();
            body_by_content.emplace(plain, bodies.size());
            bodies.push_back(Body{std::move(plain), std::move(compressed)});
        }
        rows.push_back(std::move(row));
    }
    if (!keys.contains("/index.html"))
        return Error::message("the asset list must hold /index.html, the resolver's last resort");

    // Every script gets a hash and the hash list names only scripts, in its own order.
    std::vector<std::string> hash_keys;
    for (const auto& item : list.value("script_hashes", nlohmann::json::array()))
        hash_keys.push_back(item.get<std::string>());
    for (const auto& key : hash_keys)
        if (!keys.contains(key) || !key.ends_with(".js"))
            return Error::message("script hash entry " + key + " is not a listed script");
    for (const auto& key : keys)
        if (key.ends_with(".js") && std::count(hash_keys.begin(), hash_keys.end(), key) != 1)
            return Error::message("script " + key + " needs exactly one script hash entry");

    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
    auto body_of = [&](const std::string& key) -> const Body& {
        auto it =
            std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.key == key; });
        return bodies[it->body_index];
    };

    std::ostringstream out;
    out << "// Generated by tools/assets from manifest/assets.json; do not edit.\n"
        << "#include \"manifest/asset_rows.h\"\n\n"
        << "namespace tovik::manifest {\n\nnamespace {\n";
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        out << "const char body_" << i << "[] =\n    ";
        write_bytes_literal(out, bodies[i].compressed);
        out << ";\n";
    }
    out << "} // namespace\n\nconst AssetRow asset_rows[] = {\n";
    for (const auto& row : rows) {
        const Body& body = bodies[row.body_index];
        out << "    {\"" << row.key << "\", body_" << row.body_index << ", "
            << body.compressed.size() << ", " << body.plain.size() << "},\n";
    }
    out << "};\nconst std::size_t asset_row_count = " << rows.size() << ";\n\n"
        << "const ScriptHashRow script_hash_rows[] = {\n";
    for (const auto& key : hash_keys)
        out << "    {\"" << key << "\", \"'sha256-" << base64(sha256(body_of(key).plain))
            << "'\"},\n";
    out << "};\nconst std::size_t script_hash_count = " << hash_keys.size() << ";\n\n"
        << "} // namespace tovik::manifest\n";
    TRY_VOID(write_if_changed(options.output_path, out.str()));
    return Ok{};
}

} // namespace tovik::tools
