#include "window_shell/fast_json.h"

#include "window_shell/page_call.h"

#include <simdjson.h>

#include <cstdint>

namespace tovik::shell {

static_assert(fast_json_padding == simdjson::SIMDJSON_PADDING);

namespace {

using Type = simdjson::dom::element_type;

// An element already known to be an array or an object, as one.
simdjson::dom::array array_of(simdjson::dom::element element) {
    simdjson::dom::array array;
    if (element.get_array().get(array) != simdjson::SUCCESS)
        return {};
    return array;
}
simdjson::dom::object object_of(simdjson::dom::element element) {
    simdjson::dom::object object;
    if (element.get_object().get(object) != simdjson::SUCCESS)
        return {};
    return object;
}

// No array or object nested past the call depth limit, as the general reader counts it.
bool within_call_depth(simdjson::dom::element element, int depth) {
    switch (element.type()) {
    case Type::ARRAY:
        if (depth >= max_call_depth)
            return false;
        for (simdjson::dom::element item : array_of(element))
            if (!within_call_depth(item, depth + 1))
                return false;
        return true;
    case Type::OBJECT:
        if (depth >= max_call_depth)
            return false;
        for (simdjson::dom::key_value_pair field : object_of(element))
            if (!within_call_depth(field.value, depth + 1))
                return false;
        return true;
    default:
        return true;
    }
}

// The value as the general reader builds it. The parser's own buffers hold everything it reads,
// so the text it was read from may already be gone.
nlohmann::json build(simdjson::dom::element element) {
    switch (element.type()) {
    case Type::ARRAY: {
        nlohmann::json out = nlohmann::json::array();
        for (simdjson::dom::element item : array_of(element))
            out.push_back(build(item));
        return out;
    }
    case Type::OBJECT: {
        nlohmann::json out = nlohmann::json::object();
        // As the general reader: of a key written twice, the last value stands.
        for (simdjson::dom::key_value_pair field : object_of(element))
            out[std::string(field.key)] = build(field.value);
        return out;
    }
    case Type::INT64: {
        // The general reader keeps every integer that is not negative as unsigned.
        const std::int64_t value = element.get_int64().value_unsafe();
        if (value >= 0)
            return static_cast<std::uint64_t>(value);
        return value;
    }
    case Type::UINT64:
        return element.get_uint64().value_unsafe();
    case Type::DOUBLE:
        return element.get_double().value_unsafe();
    case Type::STRING:
        return std::string(element.get_string().value_unsafe());
    case Type::BOOL:
        return element.get_bool().value_unsafe();
    case Type::NULL_VALUE:
        return nullptr;
    }
    return nullptr;
}

// Parses `size` bytes at `data`, which must be followed by fast_json_padding readable bytes; the
// root, when the text is one this reader vouches for.
std::optional<simdjson::dom::element> parse(simdjson::dom::parser& parser, const char* data,
                                            std::size_t size) {
    // A little deeper than the limit, so that a document past it ends the parse early;
    // within_call_depth() holds the limit itself.
    if (parser.allocate(size, max_call_depth + 2) != simdjson::SUCCESS)
        return std::nullopt;
    simdjson::dom::element root;
    if (parser.parse(data, size, false).get(root) != simdjson::SUCCESS)
        return std::nullopt;
    if (!within_call_depth(root, 0))
        return std::nullopt;
    return root;
}

} // namespace

std::optional<nlohmann::json> read_json_fast(std::string_view text) {
    const simdjson::padded_string padded(text);
    simdjson::dom::parser parser;
    auto root = parse(parser, padded.data(), padded.size());
    if (!root)
        return std::nullopt;
    return build(*root);
}

std::optional<nlohmann::json> read_json_fast_taking(std::string& text) {
    if (text.capacity() - text.size() < fast_json_padding)
        text.reserve(text.size() + fast_json_padding);
    simdjson::dom::parser parser;
    auto root = parse(parser, text.data(), text.size());
    if (!root)
        return std::nullopt;
    // Read: from here on the values are built from the parser's copy alone.
    std::string().swap(text);
    return build(*root);
}

} // namespace tovik::shell
