// The part of manifest/product.json the icon generator needs.
#pragma once

#include "common/result.h"

#include <string>
#include <string_view>

namespace tovik::icons {

struct ProductInfo {
    std::string identifier;         // reverse-domain id: icon, desktop file and WM class name
    std::string desktop_name;       // desktop.name
    std::string desktop_comment;    // desktop.comment
    std::string desktop_categories; // desktop.categories, ";"-terminated
};

// Parses and validates `json_text`; errors start with `source` (the file's path) and name the
// field, e.g. `manifest/product.json: "desktop.name" is missing`.
Result<ProductInfo> parse_product_info(std::string_view json_text, std::string_view source);

// Reads the file at `path`, then parses it as above.
Result<ProductInfo> load_product_info(const std::string& path);

} // namespace tovik::icons
