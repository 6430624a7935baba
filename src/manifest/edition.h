// What makes one edition of the family a program of its own: the panel it shows, its name and
// identity on the desktop, and its title. The records are generated from manifest/product.json
// (manifest/editions.h); every edition's program is built from the same libraries.
#pragma once

#include <string_view>

namespace tovik::manifest {

struct SemanticVersion {
    unsigned major;
    unsigned minor;
    unsigned patch;
    std::string_view pre_release;
    std::string_view build_metadata;
};

struct ProductInfo {
    std::string_view name;
    std::string_view version_text;
    SemanticVersion version;
    std::string_view identifier;
    std::string_view authors;
    std::string_view description;
    std::string_view module_name;
};

struct Edition {
    // The panel's name under /app/: "terminal", "file-manager", ...
    std::string_view key;
    // The compiled-in start address, whose /app/<panel> part the command groups' gates test.
    std::string_view panel_url;
    ProductInfo product;
    // The window and splash titles: Persian for a Persian user interface, English otherwise.
    std::string_view title_persian;
    std::string_view title_english;

    // Only the terminal shows a page of its own, the embedded terminal; the other editions show
    // their panel from the platform.
    constexpr bool shows_embedded_page() const {
        return panel_url.find("app/terminal") != std::string_view::npos;
    }
};

} // namespace tovik::manifest
