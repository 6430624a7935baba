#include "window_shell/page_call.h"

#include "window_shell/fast_json.h"

#include <limits>

namespace tovik::shell {

namespace {

std::optional<std::uint32_t> read_id(const nlohmann::json& call, const char* name) {
    auto it = call.find(name);
    if (it == call.end() || !it->is_number_unsigned())
        return std::nullopt;
    auto value = it->get<std::uint64_t>();
    if (value > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::optional<std::string> decode_base64(std::string_view text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    while (text.ends_with('='))
        text.remove_suffix(1);
    std::string out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        int v = value(c);
        if (v < 0)
            return std::nullopt;
        buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xff);
        }
    }
    return out;
}

std::optional<unsigned> hex_unit(std::string_view text, std::size_t at) {
    if (at + 4 > text.size())
        return std::nullopt;
    unsigned unit = 0;
    for (char c : text.substr(at, 4)) {
        unit <<= 4;
        if (c >= '0' && c <= '9')
            unit |= static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            unit |= static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            unit |= static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
    }
    return unit;
}

bool is_high_surrogate(unsigned unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(unsigned unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// JSON.stringify writes a lone surrogate (half of a pair cut apart, as a paste can carry) as a
// "\uD800" escape, which the JSON reader refuses, and the call would go unanswered. The engine
// reads such a string as U+FFFD wherever it turns it into UTF-8; so does this. Nothing when the
// text has no lone surrogate.
std::optional<std::string> with_lone_surrogates_replaced(std::string_view text) {
    std::string out;
    std::size_t copied = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            in_string = !in_string;
            continue;
        }
        if (!in_string || c != '\\')
            continue;
        if (i + 1 >= text.size() || text[i + 1] != 'u') {
            ++i; // the escaped character, which may be a quote
            continue;
        }
        const std::optional<unsigned> unit = hex_unit(text, i + 2);
        if (!unit) {
            ++i;
            continue;
        }
        if (is_high_surrogate(*unit) && text.substr(i + 6, 2) == "\\u") {
            if (auto next = hex_unit(text, i + 8); next && is_low_surrogate(*next)) {
                i += 11; // a whole pair
                continue;
            }
        }
        if (is_high_surrogate(*unit) || is_low_surrogate(*unit)) {
            out.append(text.substr(copied, i - copied));
            out += "\\ufffd";
            copied = i + 6;
        }
        i += 5;
    }
    if (copied == 0)
        return std::nullopt;
    out.append(text.substr(copied));
    return out;
}

// Only a message that did not come through the bridge script can be longer (as UTF-8, each code
// unit takes at most three bytes).
bool too_large(std::string_view message) {
    return message.size() > 3 * max_call_length + 1024;
}

nlohmann::json read_generally(std::string_view message, bool& too_deep) {
    const std::optional<std::string> replaced = with_lone_surrogates_replaced(message);
    if (replaced)
        message = *replaced;
    // Values nested past the limit are not built at all: the reader goes on through them
    // cheaply, so that the ids can still be read and the call answered.
    return parse_within_call_depth(message, too_deep);
}

std::variant<PageCall, MalformedCall> page_call_from(nlohmann::json call, bool too_deep) {
    if (call.is_discarded() || !call.is_object())
        return MalformedCall{std::nullopt, "malformed call: not a JSON object"};
    auto callback_id = read_id(call, "callback");
    auto error_id = read_id(call, "error");
    if (!callback_id || !error_id)
        return MalformedCall{std::nullopt,
                             "malformed call: callback and error ids must be numbers"};
    // The bridge script's notice of a call it could not take.
    if (auto refused = call.find("refused"); refused != call.end()) {
        if (*refused == "oversized")
            return MalformedCall{error_id, "malformed call: larger than 64 MiB"};
        return MalformedCall{error_id, "malformed call: not JSON, or nested too deeply"};
    }
    if (too_deep)
        return MalformedCall{error_id, "malformed call: nested more than 128 levels deep"};
    auto cmd = call.find("cmd");
    if (cmd == call.end() || !cmd->is_string())
        return MalformedCall{error_id, "malformed call: no command name"};
    auto key = call.find("key");
    if (key == call.end() || !key->is_string())
        return MalformedCall{error_id, "malformed call: no invoke key"};

    PageCall out;
    out.command = cmd->get<std::string>();
    out.callback_id = *callback_id;
    out.error_id = *error_id;
    out.key = key->get<std::string>();
    if (auto bytes = call.find("bytes"); bytes != call.end()) {
        std::optional<std::string> decoded;
        if (bytes->is_string())
            decoded = decode_base64(bytes->get_ref<const std::string&>());
        if (!decoded)
            return MalformedCall{error_id, "malformed call: the raw body is not base64"};
        out.args = RawBytes{std::move(*decoded)};
    } else if (auto payload = call.find("payload"); payload != call.end()) {
        out.args = std::move(*payload);
    } else {
        out.args = nlohmann::json::object();
    }
    return out;
}

// The call in `message` (a view or a text): a long one (a download's chunk, a paste) read by
// `fast` when it can, the general reader otherwise.
template <typename Text, typename Fast>
std::variant<PageCall, MalformedCall> read_call(Text& message, Fast fast) {
    if (too_large(message))
        return MalformedCall{std::nullopt, "malformed call: too large"};
    if (message.size() >= read_fast_from)
        if (auto value = fast(message))
            return page_call_from(std::move(*value), false);
    bool too_deep = false;
    nlohmann::json call = read_generally(message, too_deep);
    return page_call_from(std::move(call), too_deep);
}

} // namespace

std::variant<PageCall, MalformedCall> parse_page_call(std::string_view message) {
    return read_call(message, [](std::string_view text) { return read_json_fast(text); });
}

std::variant<PageCall, MalformedCall> parse_page_call_taking(std::string&& message) {
    return read_call(message, [](std::string& text) { return read_json_fast_taking(text); });
}

} // namespace tovik::shell
