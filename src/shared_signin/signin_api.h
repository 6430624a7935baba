// The platform's sign-in web API: renewing a session, minting and exchanging hand-off tickets,
// and the sign-out request. Every call blocks the calling thread within the client's limits;
// nothing is retried or logged here.
#pragma once

#include "shared_signin/http_client.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace tovik::signin {

struct TokenPair {
    std::string token;         // access token
    std::string refresh_token; // the new refresh token
};

struct ClientSession {
    std::string user_id; // not empty
    std::string token;
    std::string refresh_token;
};

// 401 and 403 are Refused and any other status outside 2xx Unavailable, their bodies unread; a
// 2xx body that is not one JSON value is BadReply.
Outcome<nlohmann::json, NetError> read_json_response(const HttpReply& reply);

// POST /api/auth/refresh {"refreshToken"}: the reply's token and refreshToken.
Outcome<TokenPair, NetError> refresh_session(const HttpClient& client,
                                             std::string_view refresh_token);
// POST /api/sso/ticket {"panel":"kivo-desktop"} with the access token as bearer: the reply's
// ticket, at least 16 bytes.
Outcome<std::string, NetError> mint_ticket(const HttpClient& client, std::string_view access_token);
// POST /api/sso/client-session {"ticket"}: the reply's user.id (not empty), token and
// refreshToken.
Outcome<ClientSession, NetError> exchange_ticket(const HttpClient& client, std::string_view ticket);
// POST /api/auth/logout {"everywhere":true,"refreshToken"}. Whatever happens is of no
// consequence to the caller, and no reply body is waited for.
void send_logout(const HttpClient& client, std::string_view refresh_token);

} // namespace tovik::signin
