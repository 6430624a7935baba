#include "window_shell/page_call.h"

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

} // namespace

std::variant<PageCall, MalformedCall> parse_page_call(std::string_view message) {
    nlohmann::json call = nlohmann::json::parse(message, nullptr, false);
    if (call.is_discarded() || !call.is_object())
        return MalformedCall{std::nullopt, "malformed call: not a JSON object"};
    auto callback_id = read_id(call, "callback");
    auto error_id = read_id(call, "error");
    if (!callback_id || !error_id)
        return MalformedCall{std::nullopt,
                             "malformed call: callback and error ids must be numbers"};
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

} // namespace tovik::shell
