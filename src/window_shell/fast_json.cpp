#include "window_shell/fast_json.h"

#include "window_shell/page_call.h"

#include <simdjson.h>

#include <cstdint>

namespace tovik::shell {

namespace {

bool convert(simdjson::dom::element element, int depth, nlohmann::json& out) {
    using Type = simdjson::dom::element_type;
    switch (element.type()) {
    case Type::ARRAY: {
        if (depth >= max_call_depth)
            return false;
        simdjson::dom::array array;
        if (element.get_array().get(array) != simdjson::SUCCESS)
            return false;
        out = nlohmann::json::array();
        for (simdjson::dom::element item : array) {
            nlohmann::json value;
            if (!convert(item, depth + 1, value))
                return false;
            out.push_back(std::move(value));
        }
        return true;
    }
    case Type::OBJECT: {
        if (depth >= max_call_depth)
            return false;
        simdjson::dom::object object;
        if (element.get_object().get(object) != simdjson::SUCCESS)
            return false;
        out = nlohmann::json::object();
        for (simdjson::dom::key_value_pair field : object) {
            nlohmann::json value;
            if (!convert(field.value, depth + 1, value))
                return false;
            // As the general reader: of a key written twice, the last value stands.
            out[std::string(field.key)] = std::move(value);
        }
        return true;
    }
    case Type::INT64: {
        // The general reader keeps every integer that is not negative as unsigned.
        const std::int64_t value = element.get_int64().value_unsafe();
        if (value >= 0)
            out = static_cast<std::uint64_t>(value);
        else
            out = value;
        return true;
    }
    case Type::UINT64:
        out = element.get_uint64().value_unsafe();
        return true;
    case Type::DOUBLE:
        out = element.get_double().value_unsafe();
        return true;
    case Type::STRING:
        out = std::string(element.get_string().value_unsafe());
        return true;
    case Type::BOOL:
        out = element.get_bool().value_unsafe();
        return true;
    case Type::NULL_VALUE:
        out = nullptr;
        return true;
    }
    return false;
}

} // namespace

std::optional<nlohmann::json> read_json_fast(std::string_view text) {
    simdjson::dom::parser parser;
    const simdjson::padded_string padded(text);
    // A little deeper than the limit, so that a document past it ends the parse early; convert()
    // holds the limit itself.
    if (parser.allocate(padded.size(), max_call_depth + 2) != simdjson::SUCCESS)
        return std::nullopt;
    simdjson::dom::element root;
    if (parser.parse(padded).get(root) != simdjson::SUCCESS)
        return std::nullopt;
    nlohmann::json out;
    if (!convert(root, 0, out))
        return std::nullopt;
    return out;
}

} // namespace tovik::shell
