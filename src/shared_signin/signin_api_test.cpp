/*
 * Runs the sign-in calls against a scripted HTTPS server on loopback and checks both the requests
 * it saw and the outcome each reply leads to. A test scripts a path, makes the call and then reads
 * the server's list, which must be empty where nothing may be sent. The timing tests shorten the
 * limit they are about, so that the kind of error tells which wait ended the call. One certificate
 * serves the whole suite, while each test gets its own server. ConnectProxy is used by the last
 * test, to put a tunnel between client and server.
 */
#include "shared_signin/signin_api.h"

#include "common/unique_fd.h"

#include "testing/https_test_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tovik::signin {
namespace {

using namespace std::chrono_literals;
using testing::HttpsTestServer;
using testing::kForever;
using testing::ScriptedReply;

class SigninApi : public ::testing::Test {
  protected:
    // gtest runs this before it builds the first fixture object, which matters because server_
    // dereferences certificate_ while that object is being built.
    static void SetUpTestSuite() { certificate_ = new testing::TestCertificate; }
    static void TearDownTestSuite() { delete certificate_; }
    void SetUp() override {
        ASSERT_TRUE(certificate_->ok()) << "openssl could not make a certificate";
        ASSERT_TRUE(server_.valid());
    }
    // Limits far beyond any test's run, unless a test is about them: a client that waited for a
    // body it does not need would never return.
    HttpClient client(HttpLimits limits = {4000ms, 3600000ms, 3600000ms}) const {
        // The second limit is for the reply's head and the third for its body. The test
        // certificate goes in as ca_file; a client without it does not accept this server.
        return HttpClient{server_.origin(), certificate_->cert(), limits};
    }

    static testing::TestCertificate* certificate_;
    HttpsTestServer server_{*certificate_};
};
testing::TestCertificate* SigninApi::certificate_ = nullptr;

std::string header(const testing::SeenRequest& request, const std::string& name) {
    auto it = request.headers.find(name);
    return it == request.headers.end() ? "<none>" : it->second;
}

// An https proxy of the kind a user's https_proxy names: it answers CONNECT and then tunnels the
// bytes, one connection at a time.
class ConnectProxy {
  public:
    ConnectProxy() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // The port was left at 0, so the kernel picks a free one and getsockname writes it back
        // into `address`. A failure here leaves port_ at 0 and starts no thread, which valid()
        // reports.
        if (!listener_ ||
            ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(listener_.get(), 8) != 0 ||
            ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
        // Started in the body, when all the members that serve() uses have been initialized.
        thread_ = std::thread([this] { serve(); });
    }
    ~ConnectProxy() {
        // Set before the shutdown, so a tunnel that is passing bytes leaves its loop at the next
        // check. The shutdown then wakes an accept that is still blocked, and the join keeps the
        // members alive until the thread has ended.
        stopping_ = true;
        ::shutdown(listener_.get(), SHUT_RDWR);
        // Not joinable when the constructor gave up before starting the thread.
        if (thread_.joinable())
            thread_.join();
    }
    bool valid() const { return port_ != 0; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int tunnels() const { return tunnels_; }

  private:
    void serve() {
        for (;;) {
            UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            // The destructor's shutdown makes accept4 fail, and this return ends the thread.
            if (!client)
                return;
            tunnel(client.get());
        }
    }
    // write() may take only part of the data: if 60 of 100 bytes go out, the next turn writes the
    // other 40. False means the connection can no longer be written to, and the caller ends the
    // tunnel.
    static bool write_all(int fd, const char* data, std::size_t size) {
        while (size > 0) {
            ssize_t n = ::write(fd, data, size);
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    void tunnel(int client) {
        std::string head;
        char c = 0;
        // Read byte by byte so that nothing after the blank line is consumed: what follows belongs
        // to the TLS exchange and has to reach the server.
        while (head.find("\r\n\r\n") == std::string::npos && ::read(client, &c, 1) == 1)
            head += c;
        // "CONNECT 127.0.0.1:<port> HTTP/1.1"
        auto colon = head.find(':');
        // With port 4433 in that line the colon is at 17 and the space at 22, so substr(18, 4)
        // takes the digits. A head without a colon leaves both at npos and is turned away by the
        // next check.
        auto space = head.find(' ', colon);
        if (!head.starts_with("CONNECT 127.0.0.1:") || space == std::string::npos)
            return;
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        target.sin_port =
            htons(static_cast<std::uint16_t>(std::stoi(head.substr(colon + 1, space - colon - 1))));
        UniqueFd server(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!server ||
            ::connect(server.get(), reinterpret_cast<sockaddr*>(&target), sizeof target) != 0)
            return;
        // Counted before the 200 goes out, so a client whose request came back through the tunnel
        // finds it counted already.
        ++tunnels_;
        const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
        if (!write_all(client, established.data(), established.size()))
            return;
        pollfd ends[2] = {{client, POLLIN, 0}, {server.get(), POLLIN, 0}};
        char buffer[16384];
        while (!stopping_) {
            // The timeout of 100 ms lets an idle tunnel look at stopping_ again. An interrupted
            // poll is simply repeated.
            if (::poll(ends, 2, 100) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                // Any event counts, not only POLLIN: after a hang-up or an error the read below
                // returns 0 or less, and that ends the tunnel.
                if (ends[i].revents == 0)
                    continue;
                ssize_t n = ::read(ends[i].fd, buffer, sizeof buffer);
                // 1 - i is the opposite end: what is read from the client at 0 goes to the server
                // at 1, and the other way round. When one side closes, the whole tunnel ends.
                if (n <= 0 || !write_all(ends[1 - i].fd, buffer, static_cast<std::size_t>(n)))
                    return;
            }
        }
    }

    UniqueFd listener_;
    int port_ = 0;
    std::atomic<bool> stopping_ = false;
    std::atomic<int> tunnels_ = 0;
    std::thread thread_;
};

TEST_F(SigninApi, EveryRequestAsTheServerSeesIt) {
    // The member x is unknown to the client and must not disturb the reading.
    server_.script("/api/auth/refresh", {.body = R"({"token":"acc","refreshToken":"ref","x":1})"});
    server_.script("/api/sso/ticket", {.body = R"({"ticket":"0123456789abcdef"})"});
    server_.script("/api/sso/client-session",
                   {.body = R"({"user":{"id":"u1"},"token":"","refreshToken":"r2"})"});
    server_.script("/api/auth/logout", {.status = 204});

    // The slash, plus and equals sign must arrive unescaped, while the quote in the ticket further
    // down must arrive as \".
    auto tokens = refresh_session(client(), "rt/+=0123456789ab");
    ASSERT_TRUE(tokens);
    EXPECT_EQ(tokens->token, "acc");
    EXPECT_EQ(tokens->refresh_token, "ref");
    auto ticket = mint_ticket(client(), "access-token");
    ASSERT_TRUE(ticket);
    EXPECT_EQ(ticket.value(), "0123456789abcdef");
    auto session = exchange_ticket(client(), "ti\"cket");
    ASSERT_TRUE(session);
    EXPECT_EQ(session->user_id, "u1");
    EXPECT_EQ(session->token, "");
    EXPECT_EQ(session->refresh_token, "r2");
    send_logout(client(), "rt/+=0123456789ab");

    struct Expected {
        std::string path;
        std::string body;
        std::string authorization;
    };
    const Expected expected[] = {
        {"/api/auth/refresh", R"({"refreshToken":"rt/+=0123456789ab"})", "<none>"},
        {"/api/sso/ticket", R"({"panel":"kivo-desktop"})", "Bearer access-token"},
        {"/api/sso/client-session", R"({"ticket":"ti\"cket"})", "<none>"},
        {"/api/auth/logout", R"({"everywhere":true,"refreshToken":"rt/+=0123456789ab"})", "<none>"},
    };
    auto seen = server_.seen();
    // The counts must agree before the loop, which uses the position in `seen` as an index into
    // `expected`.
    ASSERT_EQ(seen.size(), std::size(expected));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].method, "POST");
        EXPECT_EQ(seen[i].path, expected[i].path);
        EXPECT_EQ(seen[i].body, expected[i].body);
        EXPECT_EQ(header(seen[i], "authorization"), expected[i].authorization);
        EXPECT_EQ(header(seen[i], "content-type"), "application/json");
        EXPECT_EQ(header(seen[i], "user-agent"), "TovikDesktop-Signin/0.1.0");
    }
}

TEST_F(SigninApi, StatusAndReplyTable) {
    struct Case {
        int status;
        std::string body;
        std::optional<NetError> mint;
    };
    // The ticket has exactly 16 bytes, the least that is accepted. Since the body is good, a row
    // that pairs it with another status fails for the status alone.
    const std::string good = R"({"ticket":"0123456789abcdef"})";
    // The last two rows are a ticket of 15 bytes and one that is a number; both are well-formed
    // JSON, but neither counts as a ticket.
    const Case cases[] = {
        {200, good, std::nullopt},
        {201, good, std::nullopt},
        {401, good, NetError::Refused},
        {403, good, NetError::Refused},
        {402, good, NetError::Unavailable},
        {404, good, NetError::Unavailable},
        {409, good, NetError::Unavailable},
        {500, good, NetError::Unavailable},
        {302, good, NetError::Unavailable},
        {200, "", NetError::BadReply},
        {204, "", NetError::BadReply},
        {200, "not json", NetError::BadReply},
        {200, good + "x", NetError::BadReply},
        {200, "[1]", NetError::BadReply},
        {200, R"({"ticket":"0123456789abcde"})", NetError::BadReply},
        {200, R"({"ticket":1234567890123456789})", NetError::BadReply},
    };
    for (const auto& c : cases) {
        server_.script("/api/sso/ticket", {.status = c.status, .body = c.body});
        auto ticket = mint_ticket(client(), "a");
        EXPECT_EQ(ticket.ok(), !c.mint) << c.status << " " << c.body;
        // error() is read only from a failed outcome, and only where the row names one; the check
        // above has already reported a mismatch.
        if (!ticket && c.mint) {
            EXPECT_EQ(ticket.error(), *c.mint) << c.status << " " << c.body;
        }
    }
}

TEST_F(SigninApi, ReplyMembersPerRequest) {
    struct Case {
        std::string path;
        std::string body;
        bool ok;
    };
    // Each failing row breaks a single member. The one that succeeds shows that texts are neither
    // trimmed nor required to hold anything: " a " and an empty refreshToken pass.
    const Case cases[] = {
        {"/api/auth/refresh", R"({"token":"a"})", false},
        {"/api/auth/refresh", R"({"token":"a","refreshToken":5})", false},
        {"/api/auth/refresh", R"({"token":" a ","refreshToken":""})", true},
        {"/api/sso/client-session", R"({"user":{"id":""},"token":"t","refreshToken":"r"})", false},
        {"/api/sso/client-session", R"({"user":{"id":7},"token":"t","refreshToken":"r"})", false},
        {"/api/sso/client-session", R"({"user":"u","token":"t","refreshToken":"r"})", false},
        {"/api/sso/client-session", R"({"user":{"id":"u"},"refreshToken":"r"})", false},
    };
    for (const auto& c : cases) {
        server_.script(c.path, {.body = c.body});
        bool ok = c.path == "/api/auth/refresh" ? refresh_session(client(), "r").ok()
                                                : exchange_ticket(client(), "t").ok();
        EXPECT_EQ(ok, c.ok) << c.path << " " << c.body;
    }
}

TEST_F(SigninApi, HeadThatNeverComesEndsAfterItsLimit) {
    server_.script("/api/sso/ticket",
                   {.body = R"({"ticket":"0123456789abcdef"})", .head_delay = kForever});
    // Only the head's limit of 1500 ms can end this call in reasonable time, as the body's is an
    // hour.
    auto ticket = mint_ticket(client({4000ms, 1500ms, 3600000ms}), "a");
    ASSERT_FALSE(ticket);
    EXPECT_EQ(ticket.error(), NetError::Unavailable);
}

TEST_F(SigninApi, BodyThatStallsEndsAfterItsOwnLimit) {
    // The head comes late but within its limit; the body's limit starts only after it.
    server_.script("/api/sso/ticket", {.body = R"({"ticket":"0123456789abcdef"})",
                                       .head_delay = 1000ms,
                                       .stall_after = 4,
                                       .stall = kForever});
    // The head arrives after 1000 ms of its 2000, then four bytes of body, then nothing for the
    // 1500 ms the body has. BadReply shows that the head was accepted; running out of time before
    // it would give Unavailable.
    auto ticket = mint_ticket(client({4000ms, 2000ms, 1500ms}), "a");
    ASSERT_FALSE(ticket);
    EXPECT_EQ(ticket.error(), NetError::BadReply);
}

TEST_F(SigninApi, SlowHeadAndBodyWithinTheirLimitsSucceed) {
    server_.script("/api/sso/ticket", {.body = R"({"ticket":"0123456789abcdef"})",
                                       .head_delay = 1200ms,
                                       .stall_after = 4,
                                       .stall = 1200ms});
    // The same shape of reply as above, but each pause of 1200 ms stays under its limit of 3000
    // ms, so a slow server alone is no failure.
    EXPECT_TRUE(mint_ticket(client({4000ms, 3000ms, 3000ms}), "a"));
}

TEST_F(SigninApi, CutBodyIsABadReply) {
    server_.script("/api/sso/ticket",
                   {.body = R"({"ticket":"0123456789abcdef"})", .stall_after = 6, .cut = true});
    auto ticket = mint_ticket(client(), "a");
    ASSERT_FALSE(ticket);
    // The head with its 200 had already come, so losing the rest of the body is BadReply and not
    // Unavailable.
    EXPECT_EQ(ticket.error(), NetError::BadReply);
}

// With limits of an hour, these only return because the body is never waited for.
TEST_F(SigninApi, UnusedBodiesAreNotWaitedFor) {
    for (int status : {401, 500}) {
        server_.script("/api/sso/ticket", {.status = status,
                                           .body = R"({"ticket":"0123456789abcdef"})",
                                           .stall_after = 1,
                                           .stall = kForever});
        auto ticket = mint_ticket(client(), "a");
        ASSERT_FALSE(ticket);
        EXPECT_EQ(ticket.error(), status == 401 ? NetError::Refused : NetError::Unavailable);
    }
    server_.script("/api/auth/logout",
                   {.status = 200, .body = "{}", .stall_after = 0, .stall = kForever});
    send_logout(client(), "abcdefghijklmnop");
    // Two tickets and one logout. send_logout returns nothing, so this count is what shows that
    // its request reached the server.
    EXPECT_EQ(server_.seen().size(), 3u);
}

TEST_F(SigninApi, RedirectIsNotFollowed) {
    server_.script("/api/auth/refresh",
                   {.status = 307, .headers = {{"Location", server_.origin() + "/elsewhere"}}});
    // A good reply waits at the target, so a client that followed the redirect would succeed and
    // fail the test. A 307 keeps method and body, which means that following it would send the
    // refresh token a second time.
    server_.script("/elsewhere", {.body = R"({"token":"a","refreshToken":"b"})"});
    auto tokens = refresh_session(client(), "r");
    ASSERT_FALSE(tokens);
    EXPECT_EQ(tokens.error(), NetError::Unavailable);
    ASSERT_EQ(server_.seen().size(), 1u);
    EXPECT_EQ(server_.seen()[0].path, "/api/auth/refresh");
}

TEST_F(SigninApi, UntrustedCertificateFailsBeforeAnyRequest) {
    server_.script("/api/auth/refresh", {.body = R"({"token":"a","refreshToken":"b"})"});
    HttpClient system_trust = client();
    // Without ca_file the system's own trust decides, and it does not know the test certificate.
    // The handshake fails before the request with its token is written.
    system_trust.ca_file.reset();
    auto tokens = refresh_session(system_trust, "r");
    ASSERT_FALSE(tokens);
    EXPECT_EQ(tokens.error(), NetError::Unavailable);
    EXPECT_TRUE(server_.seen().empty());
}

TEST_F(SigninApi, OnlyHttpsIsSpoken) {
    HttpClient plain = client();
    // The same host and port as the working origin, so the scheme is the only difference.
    plain.origin = "http://127.0.0.1:" + std::to_string(server_.port());
    EXPECT_EQ(refresh_session(plain, "r").error(), NetError::Unavailable);
    EXPECT_TRUE(server_.seen().empty());
}

TEST_F(SigninApi, TokenThatCannotStandInAHeaderSendsNothing) {
    server_.script("/api/sso/ticket", {.body = R"({"ticket":"0123456789abcdef"})"});
    // A line break in the token would begin a new header line. The explicit length of 3 keeps the
    // zero byte and the b after it; without it the string would end at "a", which is a valid
    // token.
    const std::string tokens[] = {"a\nX-Injected: 1", "a\rb", std::string("a\0b", 3), "a\x7f"};
    for (const auto& token : tokens) {
        auto ticket = mint_ticket(client(), token);
        ASSERT_FALSE(ticket);
        EXPECT_EQ(ticket.error(), NetError::Unavailable);
    }
    EXPECT_TRUE(server_.seen().empty());
}

TEST_F(SigninApi, OriginThatRefusesConnectionsIsUnavailable) {
    HttpClient nobody = client();
    nobody.origin = "https://127.0.0.1:9";
    EXPECT_EQ(refresh_session(nobody, "r").error(), NetError::Unavailable);
}

// Through a user's https proxy the proxy's own answer to CONNECT is no reply of the server: the
// head's limit and the failure kinds stay those of the server's reply.
TEST_F(SigninApi, ThroughAProxyTheServersReplyCounts) {
    ConnectProxy proxy;
    // Checked before the environment is changed. The other proxy variables are cleared below so
    // that https_proxy alone decides; a no_proxy that covers loopback would lead the requests past
    // the proxy and leave tunnels() at 0.
    ASSERT_TRUE(proxy.valid());
    ::setenv("https_proxy", proxy.url().c_str(), 1);
    ::unsetenv("HTTPS_PROXY");
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
    ::unsetenv("all_proxy");
    ::unsetenv("ALL_PROXY");

    server_.script("/api/auth/refresh", {.body = R"({"token":"a","refreshToken":"b"})"});
    EXPECT_TRUE(refresh_session(client(), "r"));
    EXPECT_EQ(proxy.tunnels(), 1) << "the request went through the proxy";

    server_.script("/api/sso/ticket",
                   {.body = R"({"ticket":"0123456789abcdef"})", .head_delay = kForever});
    // If the proxy's 200 to CONNECT were taken for the reply's head, the wait would run under the
    // body's 10000 ms and end as BadReply. Unavailable shows that the head's 1500 ms still covered
    // it.
    auto ticket = mint_ticket(client({4000ms, 1500ms, 10000ms}), "a");
    ASSERT_FALSE(ticket);
    EXPECT_EQ(ticket.error(), NetError::Unavailable) << "the head's limit, not the body's";

    HttpClient system_trust = client();
    system_trust.ca_file.reset();
    // CONNECT succeeds here and only the handshake inside the tunnel fails, which must give the
    // same error as without a proxy.
    auto tokens = refresh_session(system_trust, "r");
    ASSERT_FALSE(tokens);
    EXPECT_EQ(tokens.error(), NetError::Unavailable) << "an untrusted server through the proxy";
    ::unsetenv("https_proxy");
}

} // namespace
} // namespace tovik::signin
