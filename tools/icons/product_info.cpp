/*
 * Turns a JSON product description into a ProductInfo whose strings are fit for file names and
 * desktop entries. Loading reads a file and passes its text on to the parser, with the path as the
 * prefix for error messages. The parser requires an object at the top level, fetches its strings
 * by dotted path, and only then checks the form of the identifier and the category list.
 */
#include "product_info.h"

#include "generated_file.h"

#include <nlohmann/json.hpp>

namespace tovik::icons {

namespace {

using nlohmann::json;

std::string quoted(std::string_view field) {
    return "\"" + std::string(field) + "\"";
}

// Looks up a dotted path such as "desktop.name", reporting the first part that is absent or that
// is not an object.
Result<std::string> string_field(const json& root, std::string_view source,
                                 std::string_view dotted) {
    const json* node = &root;
    std::size_t start = 0;
    while (true) {
        // For "desktop.name" the first pass finds the dot at 7, looks up "desktop" and resumes at
        // 8; the second finds no dot, so the key is "name" and so_far is the whole path.
        std::size_t dot = dotted.find('.', start);
        std::string key(
            dotted.substr(start, dot == std::string_view::npos ? dotted.npos : dot - start));
        std::string_view so_far = dotted.substr(0, dot);
        auto it = node->find(key);
        if (it == node->end())
            return Error::message(std::string(source) + ": " + quoted(so_far) + " is missing");
        node = &*it;
        if (dot == std::string_view::npos)
            break;
        // Without this check the next find would return end() on a non-object, and a wrong type
        // would be reported as a missing key.
        if (!node->is_object())
            return Error::message(std::string(source) + ": " + quoted(so_far) +
                                  " must be an object, not " + node->type_name());
        start = dot + 1;
    }
    if (!node->is_string())
        return Error::message(std::string(source) + ": " + quoted(dotted) +
                              " must be a string, not " + node->type_name());
    std::string value = node->get<std::string>();
    if (value.empty())
        return Error::message(std::string(source) + ": " + quoted(dotted) + " must not be empty");
    // Desktop entries are line-based; a control character would end the key or corrupt the file.
    for (unsigned char c : value) {
        // c is unsigned so that UTF-8 bytes from 0x80 up pass; in a signed char they would be
        // negative and count as below 0x20.
        if (c < 0x20 || c == 0x7f)
            return Error::message(std::string(source) + ": " + quoted(dotted) +
                                  " must not contain control characters");
    }
    return value;
}

// ASCII only, whatever the locale, unlike std::isalnum.
bool is_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The identifier names files (hicolor/.../<id>.png, <id>.desktop) and is the WM class, so it is
// held to the reverse-domain form those places accept: two or more dot-separated elements of
// letters, digits, '-' and '_', none empty and none starting with a digit.
bool is_reverse_domain(std::string_view id) {
    std::size_t elements = 0;
    std::size_t start = 0;
    // The <= gives a trailing dot its own pass: in "io.tovik." start reaches 9, the size, and the
    // empty element is rejected. An empty id fails the same way.
    while (start <= id.size()) {
        std::size_t dot = id.find('.', start);
        std::string_view element = id.substr(start, dot == id.npos ? id.npos : dot - start);
        if (element.empty() || (element[0] >= '0' && element[0] <= '9'))
            return false;
        for (char c : element) {
            if (!is_alnum(c) && c != '-' && c != '_')
                return false;
        }
        ++elements;
        if (dot == id.npos)
            break;
        start = dot + 1;
    }
    return elements >= 2;
}

// "System;TerminalEmulator;": names of letters, digits and '-', each followed by ';'.
bool is_category_list(std::string_view list) {
    // Requiring the final ';' here means the loop cannot end inside a name, so length needs no
    // check afterwards.
    if (list.empty() || list.back() != ';')
        return false;
    std::size_t length = 0;
    for (char c : list) {
        if (c == ';') {
            // Catches a leading ';' and a doubled one, as in "System;;".
            if (length == 0)
                return false;
            length = 0;
        } else if (is_alnum(c) || c == '-') {
            ++length;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

Result<ProductInfo> parse_product_info(std::string_view json_text, std::string_view source) {
    json root;
    try {
        root = json::parse(json_text);
    } catch (const json::parse_error& e) {
        return Error::message(std::string(source) + ": not valid JSON: " + e.what());
    }
    // string_field searches the root without checking its type, so an array or a number has to be
    // stopped here.
    if (!root.is_object())
        return Error::message(std::string(source) + ": the top level must be an object, not " +
                              root.type_name());

    ProductInfo info;
    TRY_ASSIGN(info.identifier, string_field(root, source, "identifier"));
    TRY_ASSIGN(info.desktop_name, string_field(root, source, "desktop.name"));
    TRY_ASSIGN(info.desktop_comment, string_field(root, source, "desktop.comment"));
    TRY_ASSIGN(info.desktop_categories, string_field(root, source, "desktop.categories"));

    // string_field has only ensured non-empty text without control characters; the identifier and
    // the categories must also follow a fixed form.
    if (!is_reverse_domain(info.identifier))
        return Error::message(std::string(source) + ": \"identifier\" '" + info.identifier +
                              "' must be a reverse-domain name such as io.tovik.desktop.terminal");
    if (!is_category_list(info.desktop_categories))
        return Error::message(std::string(source) + ": \"desktop.categories\" '" +
                              info.desktop_categories +
                              "' must be category names each followed by ';', such as "
                              "System;TerminalEmulator;");
    return info;
}

Result<ProductInfo> load_product_info(const std::string& path) {
    TRY_ASSIGN(std::string text, tools::read_whole_file(path));
    return parse_product_info(text, path);
}

} // namespace tovik::icons
