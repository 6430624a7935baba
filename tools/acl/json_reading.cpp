/*
 * Loads a JSON file and reads typed fields from its top-level object, with bad syntax and bad
 * fields reported as Error values. read_json_file returns only objects, which the field lookups of
 * JsonObjectReader count on. The reader holds a reference to the JSON, so the caller must keep
 * that value alive while reading.
 */
#include "json_reading.h"

#include <cerrno>
#include <fstream>
#include <sstream>

namespace tovik::tools::acl {

Result<nlohmann::json> read_json_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Error::os(errno, "read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    nlohmann::json parsed;
    // The parser throws on bad syntax; catching it here lets callers handle it like the other
    // failures, with the path in front.
    try {
        parsed = nlohmann::json::parse(text.str());
    } catch (const nlohmann::json::parse_error& error) {
        return Error::message(path + ": not valid JSON: " + error.what());
    }
    // Valid JSON such as [] or 3 stops here, since it has no named fields.
    if (!parsed.is_object())
        return Error::message(path + ": the top level must be an object");
    return parsed;
}

// Checks names only. A known field that is absent passes, and is left to the method that reads it.
Result<void> JsonObjectReader::check_fields(std::initializer_list<std::string_view> known) const {
    for (const auto& [name, value] : object_.items()) {
        bool found = false;
        for (std::string_view k : known)
            found = found || k == name;
        if (!found)
            return error("unknown field \"" + name + "\"");
    }
    return Ok{};
}

Result<std::string> JsonObjectReader::string_field(std::string_view name) const {
    auto found = object_.find(name);
    if (found == object_.end())
        return error("field \"" + std::string(name) + "\" is missing");
    if (!found->is_string())
        return error("field \"" + std::string(name) + "\" must be a string");
    return found->get<std::string>();
}

Result<bool> JsonObjectReader::bool_field(std::string_view name) const {
    auto found = object_.find(name);
    if (found == object_.end())
        return error("field \"" + std::string(name) + "\" is missing");
    // Nothing is converted: 1 and "true" are refused.
    if (!found->is_boolean())
        return error("field \"" + std::string(name) + "\" must be true or false");
    return found->get<bool>();
}

// An absent field gives an empty optional, while [] gives a present list with no items. A null
// value counts as present and is refused, because it is not an array.
Result<std::optional<std::vector<std::string>>>
JsonObjectReader::optional_string_list(std::string_view name) const {
    auto found = object_.find(name);
    if (found == object_.end())
        return std::optional<std::vector<std::string>>();
    if (!found->is_array())
        return error("field \"" + std::string(name) + "\" must be a list of strings");
    std::vector<std::string> out;
    for (const nlohmann::json& item : *found) {
        if (!item.is_string())
            return error("field \"" + std::string(name) + "\" must be a list of strings");
        out.push_back(item.get<std::string>());
    }
    return std::optional<std::vector<std::string>>(std::move(out));
}

Result<std::vector<std::string>> JsonObjectReader::string_list(std::string_view name) const {
    // A wrong type has already returned as an error here, so an empty optional can only mean that
    // the field is absent.
    TRY_ASSIGN(auto list, optional_string_list(name));
    if (!list)
        return error("field \"" + std::string(name) + "\" is missing");
    return std::move(*list);
}

} // namespace tovik::tools::acl
