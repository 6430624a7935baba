// The HTTPS client of the sign-in's web requests.
//
// libcurl has one limit for a whole transfer; the sign-in needs two waits bounded apart: from
// sending a request until the reply's head is in, and from the end of that head until the body
// is in. So requests run on the multi interface and keep both deadlines themselves.
#pragma once

#include "shared_signin/outcome.h"
#include "shared_signin/signin_error.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace tovik::signin {

struct HttpLimits {
    std::chrono::milliseconds connect{4000}; // connection and TLS handshake
    std::chrono::milliseconds head{8000};    // from sending the request to the final head
    std::chrono::milliseconds body{8000};    // from the final head to the last body byte
};

struct HttpClient {
    std::string origin; // "https://host" or "https://host:port", no trailing slash
    // Certificates to trust instead of the system's, for tests against a server of their own.
    std::optional<std::string> ca_file;
    HttpLimits limits;
    std::string user_agent = "TovikDesktop-Signin/0.1.0";
    // Called when a request starts and then at least every kWhileWaitingEvery until it ends: a
    // holder of the device lock keeps the lock fresh with it through a slow request.
    std::function<void()> while_waiting;
};

inline constexpr std::chrono::seconds kWhileWaitingEvery{1};

// The client of this build: the platform's web origin and the system's certificates. Nothing a
// user can set (no variable, no file) changes either.
HttpClient http_client();

struct HttpRequest {
    std::string path;                  // appended to the origin
    std::string json_body;             // sent as application/json
    std::optional<std::string> bearer; // the Authorization header's token
    bool wants_body = true;            // false: the body of no reply is read
};

struct HttpReply {
    long status = 0;
    // The whole body when it was read: only for a 2xx reply to a request that wants it.
    std::optional<std::string> body;
};

// POSTs the request over https, following no redirect and verifying the server. Unavailable when
// it cannot be sent or completed before the final head (a bearer with a control character is
// never sent); BadReply when a body that is read does not arrive whole within its limit. The
// transfer ends as soon as the head shows that the body will not be read.
Outcome<HttpReply, NetError> post(const HttpClient& client, const HttpRequest& request);

} // namespace tovik::signin
