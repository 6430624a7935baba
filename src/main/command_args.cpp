/*
 * Turns the arguments of a page's call into typed values, one for each descriptor and in the same
 * order, so that a command can fetch them by index. decode_args finds each value, fills in
 * defaults and supplied entries, and leaves type and range checks to convert, which uses
 * read_unsigned for whole numbers. The first failure ends decoding, so the order of the
 * descriptors decides which error the page sees. Text is moved out of the arguments, which are
 * used up by the call.
 */
#include "main/command_args.h"

#include <cmath>
#include <limits>

namespace tovik::app {

namespace {

std::string describe(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::boolean:
        return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
        return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float: {
        // A float printed without a point or an exponent would look like an integer in the
        // message, so ".0" is added.
        std::string text = value.dump();
        if (text.find_first_of(".eE") == std::string::npos)
            text += ".0";
        return "floating point `" + text + "`";
    }
    case nlohmann::json::value_t::string:
        // dump adds the quotes and escapes. Its default error handler throws on invalid UTF-8,
        // which would turn a refusal into an exception; "replace" keeps it a message.
        return "string " + value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case nlohmann::json::value_t::array:
        return "sequence";
    case nlohmann::json::value_t::object:
        return "map";
    default:
        return "value";
    }
}

std::string invalid(std::string_view key, std::string_view command, std::string_view detail) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
           "`: " + std::string(detail);
}

// An unsigned integer of at most `max`: JSON integers only; a fraction, an exponent (which
// the reader takes as a float), a negative number or one too large are refused.
Result<std::uint64_t> read_unsigned(const nlohmann::json& value, std::uint64_t max,
                                    std::string_view expected) {
    // A non-negative number may be stored as signed when the JSON was built in code, so both forms
    // count. The unsigned test comes first: a value above the signed range would turn negative in
    // the int64 conversion.
    bool non_negative =
        value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
    if (non_negative) {
        auto number = value.get<std::uint64_t>();
        // For example, 70000 for a u16 gives "invalid value: integer `70000`, expected u16".
        if (number > max)
            return Error::message("invalid value: " + describe(value) + ", expected " +
                                  std::string(expected));
        return number;
    }
    // Only negative integers get here. They have the right type but a bad value, so -1 is an
    // "invalid value" while 1.5 is an "invalid type".
    if (value.is_number_integer())
        return Error::message("invalid value: " + describe(value) + ", expected " +
                              std::string(expected));
    return Error::message(type_error(value, expected));
}

// Has to list the same kinds as default_of: one named here but missing there would decode to an
// empty monostate, and the command's get would throw.
bool is_optional(ArgKind kind) {
    switch (kind) {
    case ArgKind::OptionalText:
    case ArgKind::OptionalU16:
    case ArgKind::OptionalU64:
    case ArgKind::OptionalFloat:
    case ArgKind::OptionalRate:
    case ArgKind::OptionalFlag:
    case ArgKind::OptionalLimit:
        return true;
    default:
        return false;
    }
}

// Each default has the exact variant type that convert gives for that kind, since std::get accepts
// no other. An absent u16 is therefore an empty optional<uint16_t>, while rate, flag and limit are
// plain values that need no test for absence.
ArgValue default_of(ArgKind kind) {
    switch (kind) {
    case ArgKind::OptionalText:
        return std::optional<std::string>();
    case ArgKind::OptionalU16:
        return std::optional<std::uint16_t>();
    case ArgKind::OptionalU64:
        return std::optional<std::uint64_t>();
    case ArgKind::OptionalFloat:
        return std::optional<double>();
    case ArgKind::OptionalRate:
        return 1.0f;
    case ArgKind::OptionalFlag:
        return false;
    case ArgKind::OptionalLimit:
        return std::size_t{500};
    default:
        return std::monostate{};
    }
}

// `value` is not const because its text is moved out. An optional kind does not see null here, as
// decode_args has already replaced it with the default.
Result<ArgValue> convert(ArgKind kind, nlohmann::json& value) {
    switch (kind) {
    case ArgKind::Text:
    case ArgKind::OptionalText:
        if (!value.is_string())
            return Error::message(type_error(value, "a string"));
        if (kind == ArgKind::Text)
            return ArgValue(std::move(value.get_ref<std::string&>()));
        return ArgValue(std::optional<std::string>(std::move(value.get_ref<std::string&>())));
    case ArgKind::TextList: {
        if (!value.is_array())
            return Error::message(type_error(value, "a sequence"));
        std::vector<std::string> texts;
        // One item that is not a string refuses the whole list, and the message describes that
        // item without its position. An empty array is a valid, empty list.
        for (const auto& item : value) {
            if (!item.is_string())
                return Error::message(type_error(item, "a string"));
            texts.push_back(item.get<std::string>());
        }
        return ArgValue(std::move(texts));
    }
    case ArgKind::U32: {
        // The limit is checked before the narrowing cast, so the cast loses nothing; the other
        // integer kinds work alike.
        TRY_ASSIGN(auto number,
                   read_unsigned(value, std::numeric_limits<std::uint32_t>::max(), "u32"));
        return ArgValue(static_cast<std::uint32_t>(number));
    }
    case ArgKind::U16: {
        TRY_ASSIGN(auto number,
                   read_unsigned(value, std::numeric_limits<std::uint16_t>::max(), "u16"));
        return ArgValue(static_cast<std::uint16_t>(number));
    }
    case ArgKind::OptionalU16: {
        TRY_ASSIGN(auto number,
                   read_unsigned(value, std::numeric_limits<std::uint16_t>::max(), "u16"));
        return ArgValue(std::optional<std::uint16_t>(static_cast<std::uint16_t>(number)));
    }
    case ArgKind::OptionalU64: {
        TRY_ASSIGN(auto number,
                   read_unsigned(value, std::numeric_limits<std::uint64_t>::max(), "u64"));
        return ArgValue(std::optional<std::uint64_t>(number));
    }
    case ArgKind::OptionalLimit: {
        TRY_ASSIGN(auto number,
                   read_unsigned(value, std::numeric_limits<std::size_t>::max(), "usize"));
        return ArgValue(static_cast<std::size_t>(number));
    }
    case ArgKind::OptionalFloat:
        // Whole numbers are accepted too: 2 becomes 2.0.
        if (!value.is_number())
            return Error::message(type_error(value, "f64"));
        return ArgValue(std::optional<double>(value.get<double>()));
    case ArgKind::OptionalRate:
        if (!value.is_number())
            return Error::message(type_error(value, "f32"));
        // Narrowing to float may round: 0.1 is not the same value as a float and as a double.
        return ArgValue(static_cast<float>(value.get<double>()));
    case ArgKind::OptionalFlag:
        if (!value.is_boolean())
            return Error::message(type_error(value, "a boolean"));
        return ArgValue(value.get<bool>());
    // Window, App and State are handled by decode_args before it calls this.
    default:
        return Error::message("not a keyed argument");
    }
}

} // namespace

std::string type_error(const nlohmann::json& found, std::string_view expected) {
    return "invalid type: " + describe(found) + ", expected " + std::string(expected);
}

Result<DecodedArgs> decode_args(std::string_view command,
                                const std::vector<ArgDescriptor>& descriptors,
                                shell::CallArgs&& args, const StateLookup& states) {
    // Null when the call carried raw bytes. That alone is no error: a command whose arguments are
    // all supplied by the shell or by setup still decodes.
    auto* json = std::get_if<nlohmann::json>(&args);
    const bool bytes = !json;
    std::vector<ArgValue> values;
    values.reserve(descriptors.size());
    for (const auto& descriptor : descriptors) {
        if (descriptor.kind == ArgKind::Window || descriptor.kind == ArgKind::App) {
            // The placeholder keeps later values at the index of their descriptor.
            values.emplace_back(std::monostate{});
            continue;
        }
        if (descriptor.kind == ArgKind::State) {
            // A State descriptor must have its state_type set, as it is read unchecked. An empty
            // lookup function counts as a state that was not found.
            auto state = states ? states(*descriptor.state_type) : nullptr;
            if (!state)
                return Error::message("state not managed for field `" +
                                      std::string(descriptor.key) + "` on command `" +
                                      std::string(command) +
                                      "`. You must call `.manage()` before using this command");
            // Holding the shared pointer keeps the state alive as long as the decoded arguments.
            // The type is erased here and cast back unchecked by DecodedArgs::state, so the
            // command must ask for the type the descriptor names.
            values.emplace_back(std::move(state));
            continue;
        }
        // Comes before the defaults, so with a bytes payload even an optional argument is refused.
        if (bytes)
            return Error::message(invalid(
                descriptor.key, command,
                "command " + std::string(command) + " expected a value for key " +
                    std::string(descriptor.key) + " but the IPC call used a bytes payload"));
        // Arguments that are not an object have no keys at all.
        nlohmann::json* value = nullptr;
        // When the arguments are null or an array, optional ones get their defaults and required
        // ones are reported as missing.
        if (json->is_object()) {
            auto it = json->find(descriptor.key);
            if (it != json->end())
                value = &*it;
        }
        // Null means absent only for optional kinds; for a required one it goes on to convert and
        // is refused as "invalid type: null".
        if (is_optional(descriptor.kind) && (!value || value->is_null())) {
            values.push_back(default_of(descriptor.kind));
            continue;
        }
        if (!value)
            return Error::message(invalid(descriptor.key, command,
                                          "command " + std::string(command) +
                                              " missing required key " +
                                              std::string(descriptor.key)));
        // May empty the string inside the arguments, so two descriptors must not share a key: the
        // second would find the text already taken.
        auto converted = convert(descriptor.kind, *value);
        if (!converted)
            return Error::message(invalid(descriptor.key, command, converted.error().text()));
        values.push_back(std::move(converted).value());
    }
    return DecodedArgs(std::move(values));
}

} // namespace tovik::app
