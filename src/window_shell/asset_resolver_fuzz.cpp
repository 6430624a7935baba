// The asset resolver on any request path, against the embedded front end: every path resolves to
// a key the table holds.
#include "manifest/asset_table.h"
#include "window_shell/asset_resolver.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto table = tovik::manifest::AssetTable::embedded();
    const std::string_view path(reinterpret_cast<const char*>(data), size);
    const std::string key = tovik::shell::resolve_asset_key(path, table);
    auto body = table.get(key);
    if (!body)
        __builtin_trap();
    (void)tovik::shell::content_type_for(key, *body);
    return 0;
}
