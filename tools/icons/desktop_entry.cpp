#include "desktop_entry.h"

namespace tovik::icons {

namespace {

bool is_plain_executable(std::string_view name) {
    if (name.empty())
        return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '_' || c == '-' || c == '+' || c == '/';
        if (!ok)
            return false;
    }
    return true;
}

// Values are escaped as the entry format wants: a backslash doubled, and a leading space written
// as \s because readers strip the whitespace after '='.
std::string escape_value(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\')
            out += "\\\\";
        else if (value[i] == ' ' && i == 0)
            out += "\\s";
        else
            out += value[i];
    }
    return out;
}

} // namespace

Result<std::string> desktop_entry(const ProductInfo& product, std::string_view executable) {
    if (!is_plain_executable(executable))
        return Error::message("executable name '" + std::string(executable) +
                              "' must be made of letters, digits and . _ - + /");
    std::string out = "[Desktop Entry]\n";
    out += "Type=Application\n";
    out += "Name=" + escape_value(product.desktop_name) + "\n";
    out += "Comment=" + escape_value(product.desktop_comment) + "\n";
    out += "Icon=" + product.identifier + "\n";
    // %u: the launcher may hand over one URL; the program decides what to do with it.
    out += "Exec=" + std::string(executable) + " %u\n";
    out += "Terminal=false\n";
    out += "Categories=" + product.desktop_categories + "\n";
    out += "StartupWMClass=" + product.identifier + "\n";
    return out;
}

} // namespace tovik::icons
