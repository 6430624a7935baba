/*
 * Builds, writes and strictly reads the shared sign-in record. make() and the decoder apply the
 * same rules to user id and refresh token, so a record that make() accepts also passes when its
 * JSON is read back. Decoding takes either an object or an array, hands the picked members to
 * from_fields, and answers any breach with an empty optional instead of a repaired record.
 */
#include "shared_signin/shared_record.h"

#include "shared_signin/signin_clock.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <set>

namespace tovik::signin {

namespace {

bool is_ascii_alnum(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool user_id_follows_rule(std::string_view user_id) {
    if (user_id.empty() || user_id.size() > 64)
        return false;
    for (unsigned char c : user_id)
        if (!is_ascii_alnum(c) && c != '-' && c != '_')
            return false;
    return true;
}

bool refresh_token_follows_rule(std::string_view token) {
    // The length is counted in bytes, and both ends of the range are allowed.
    return token.size() >= 16 && token.size() <= 4096 && !token_has_bad_char(token);
}

// An integer member as written, without fraction or exponent; floats never qualify.
std::optional<std::int64_t> integer_in(const nlohmann::json& value, std::int64_t low,
                                       std::int64_t high) {
    // The parser stores integers without a minus sign as unsigned and negative ones as signed.
    // This branch checks the upper bound alone, which relies on callers passing a low of zero or
    // less and a high that is not negative.
    if (value.is_number_unsigned()) {
        auto n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(high))
            return std::nullopt;
        return static_cast<std::int64_t>(n);
    }
    if (value.is_number_integer()) {
        auto n = value.get<std::int64_t>();
        if (n < low || n > high)
            return std::nullopt;
        return n;
    }
    // Reached by 1.0 and 1e0, and by integers too large for 64 bits, which the parser turns into
    // floats.
    return std::nullopt;
}

// A null updated_at pointer means the member was absent and gives the stamp 0. A member present
// with the JSON value null is no integer and fails the whole record.
std::optional<SharedRecord> from_fields(const nlohmann::json& v, const nlohmann::json& user_id,
                                        const nlohmann::json& refresh_token,
                                        const nlohmann::json* updated_at) {
    // The range makes the later narrowing to eight bits exact: without it, 257 would wrap to 1 and
    // pass as the supported version.
    auto version = integer_in(v, 0, 255);
    if (!version || !user_id.is_string() || !refresh_token.is_string())
        return std::nullopt;
    std::int64_t stamp = 0;
    if (updated_at != nullptr) {
        auto n = integer_in(*updated_at, std::numeric_limits<std::int64_t>::min(),
                            std::numeric_limits<std::int64_t>::max());
        if (!n)
            return std::nullopt;
        stamp = *n;
    }
    SharedRecord record;
    record.v = static_cast<std::uint8_t>(*version);
    record.user_id = user_id.get<std::string>();
    record.refresh_token = refresh_token.get<std::string>();
    record.updated_at = stamp;
    if (record.v != 1 || !user_id_follows_rule(record.user_id) ||
        !refresh_token_follows_rule(record.refresh_token))
        return std::nullopt;
    return record;
}

} // namespace

// True if a byte lies outside ASCII letters, digits and the seven extras. An empty token gives
// false; its length is judged elsewhere.
bool token_has_bad_char(std::string_view token) {
    static constexpr std::string_view extra = "+-./=_~";
    for (unsigned char c : token)
        if (!is_ascii_alnum(c) && extra.find(static_cast<char>(c)) == std::string_view::npos)
            return true;
    return false;
}

std::optional<SharedRecord> SharedRecord::make(std::string_view user_id,
                                               std::string_view refresh_token) {
    if (!user_id_follows_rule(user_id) || !refresh_token_follows_rule(refresh_token))
        return std::nullopt;
    return SharedRecord{1, std::string(user_id), std::string(refresh_token), now_ms()};
}

std::string SharedRecord::to_json() const {
    // The ordered type writes members in the order they are added here, where the plain one would
    // sort them by name.
    nlohmann::ordered_json object;
    object["v"] = v;
    object["user_id"] = user_id;
    object["refresh_token"] = refresh_token;
    object["updated_at"] = updated_at;
    // dump() throws on text that is not valid UTF-8, which fields filled in directly could hold.
    // The caller then gets an empty string, which is not JSON.
    try {
        return object.dump();
    } catch (const nlohmann::json::exception&) {
        return {};
    }
}

std::optional<SharedRecord> decode_stored_record(std::string_view text) {
    // The JSON reader would skip a byte order mark, which is not JSON white space.
    if (text.starts_with("\xEF\xBB\xBF"))
        return std::nullopt;
    // The reader keeps the last of two equal keys; a member given twice must fail instead.
    std::set<std::string> top_keys;
    bool duplicate = false;
    // Depth 1 means the keys of the outermost object. A repeated key there fails the record even
    // if it is one the decoder does not use, while repeats inside nested values are ignored.
    // Returning true keeps the parsed element.
    auto watch_keys = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        if (event == nlohmann::json::parse_event_t::key && depth == 1 &&
            !top_keys.insert(parsed.get<std::string>()).second)
            duplicate = true;
        return true;
    };
    // The final false turns exceptions off, so malformed text comes back as a discarded value.
    auto value = nlohmann::json::parse(text.begin(), text.end(), watch_keys, false);
    if (value.is_discarded() || duplicate)
        return std::nullopt;
    // The array form gives the fields by position: version, user id, refresh token and,
    // optionally, the time. Three elements therefore decode with the stamp 0; two or five are
    // refused.
    if (value.is_array()) {
        if (value.size() != 3 && value.size() != 4)
            return std::nullopt;
        return from_fields(value[0], value[1], value[2], value.size() == 4 ? &value[3] : nullptr);
    }
    if (!value.is_object())
        return std::nullopt;
    auto v = value.find("v");
    auto user_id = value.find("user_id");
    auto refresh_token = value.find("refresh_token");
    auto updated_at = value.find("updated_at");
    // The first three members are required and the time may be missing. Members with other names
    // are not looked at, so they do not fail the record.
    if (v == value.end() || user_id == value.end() || refresh_token == value.end())
        return std::nullopt;
    return from_fields(*v, *user_id, *refresh_token,
                       updated_at == value.end() ? nullptr : &*updated_at);
}

} // namespace tovik::signin
