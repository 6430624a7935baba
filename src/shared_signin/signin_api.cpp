/*
 * Turns each sign-in operation into one POST of compact JSON and reads the needed string members
 * out of the reply. The three operations with a result go through call(), which writes the body,
 * posts it and hands the reply to read_json_response; a failure at one of these steps comes back
 * as a NetError. send_logout posts directly, as it has no use for the reply. No state is kept
 * between calls.
 */
#include "shared_signin/signin_api.h"

namespace tovik::signin {

namespace {

// Compact, keys ascending (the sorted json type). Text that is not UTF-8 cannot be sent.
std::optional<std::string> body_text(const nlohmann::json& body) {
    try {
        // dump() throws on invalid UTF-8. The empty result becomes Unavailable in call(), and
        // send_logout then sends nothing.
        return body.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

Outcome<nlohmann::json, NetError> call(const HttpClient& client, std::string path,
                                       const nlohmann::json& body,
                                       std::optional<std::string> bearer = std::nullopt) {
    auto text = body_text(body);
    if (!text)
        return NetError::Unavailable;
    auto reply = post(client, HttpRequest{std::move(path), std::move(*text), std::move(bearer)});
    if (!reply)
        return reply.error();
    return read_json_response(reply.value());
}

// The pointer reaches into `object` and is valid only while that value lives, so callers copy the
// string before their reply goes away. A number, as in {"ticket":5}, counts as missing, but an
// empty string is found.
const std::string* string_member(const nlohmann::json& object, const char* name) {
    if (!object.is_object())
        return nullptr;
    auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return nullptr;
    return it->get_ptr<const std::string*>();
}

} // namespace

Outcome<nlohmann::json, NetError> read_json_response(const HttpReply& reply) {
    if (reply.status == 401 || reply.status == 403)
        return NetError::Refused;
    if (reply.status < 200 || reply.status > 299)
        return NetError::Unavailable;
    if (!reply.body)
        return NetError::BadReply;
    // The false turns parse exceptions off, so bad text gives a discarded value. An empty body, as
    // with a 204, is bad text too.
    auto value = nlohmann::json::parse(*reply.body, nullptr, false);
    if (value.is_discarded())
        return NetError::BadReply;
    return value;
}

Outcome<TokenPair, NetError> refresh_session(const HttpClient& client,
                                             std::string_view refresh_token) {
    auto reply = call(client, "/api/auth/refresh", {{"refreshToken", refresh_token}});
    if (!reply)
        return reply.error();
    const std::string* token = string_member(reply.value(), "token");
    const std::string* refresh = string_member(reply.value(), "refreshToken");
    if (token == nullptr || refresh == nullptr)
        return NetError::BadReply;
    return TokenPair{*token, *refresh};
}

Outcome<std::string, NetError> mint_ticket(const HttpClient& client,
                                           std::string_view access_token) {
    auto reply =
        call(client, "/api/sso/ticket", {{"panel", "kivo-desktop"}}, std::string(access_token));
    if (!reply)
        return reply.error();
    const std::string* ticket = string_member(reply.value(), "ticket");
    if (ticket == nullptr || ticket->size() < 16)
        return NetError::BadReply;
    return *ticket;
}

Outcome<ClientSession, NetError> exchange_ticket(const HttpClient& client,
                                                 std::string_view ticket) {
    auto reply = call(client, "/api/sso/client-session", {{"ticket", ticket}});
    if (!reply)
        return reply.error();
    const nlohmann::json& value = reply.value();
    // contains() has to come first: operator[] on a const object must not be given a missing key.
    // A "user" that is no object is left to string_member.
    const std::string* user_id =
        value.is_object() && value.contains("user") ? string_member(value["user"], "id") : nullptr;
    const std::string* token = string_member(value, "token");
    const std::string* refresh = string_member(value, "refreshToken");
    // Only the user id must not be empty; empty tokens pass.
    if (user_id == nullptr || user_id->empty() || token == nullptr || refresh == nullptr)
        return NetError::BadReply;
    return ClientSession{*user_id, *token, *refresh};
}

void send_logout(const HttpClient& client, std::string_view refresh_token) {
    auto body = body_text({{"everywhere", true}, {"refreshToken", refresh_token}});
    if (!body)
        return;
    [[maybe_unused]] auto ignored =
        post(client, HttpRequest{"/api/auth/logout", std::move(*body), std::nullopt, false});
}

} // namespace tovik::signin
