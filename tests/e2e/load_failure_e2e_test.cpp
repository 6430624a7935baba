// Every kind of failed top-level load that the real engine produces here, and the status it is
// reported with: a failure the panel's server caused shows the offline page, while a link the
// engine cannot open (mailto:, tel:) or a load that was replaced does not.
#include "shell_harness.h"
#include "window_shell/local_origin.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

namespace tovik::testing {
namespace {

using S = shell::WebErrorStatus;

int listening_socket(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// A TCP server on 127.0.0.1 that treats every connection as `serve` says: answers of any shape,
// including none at all.
class RawServer {
  public:
    explicit RawServer(std::function<void(int fd)> serve) : serve_(std::move(serve)) {
        fd_ = listening_socket(port_);
        thread_ = std::thread([this] {
            while (!stopping_) {
                pollfd ready{fd_, POLLIN, 0};
                if (::poll(&ready, 1, 100) <= 0)
                    continue;
                int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection < 0)
                    continue;
                serve_(connection);
                held_.push_back(connection);
            }
        });
    }
    ~RawServer() {
        stopping_ = true;
        thread_.join();
        for (int fd : held_)
            ::close(fd);
        ::close(fd_);
    }
    int port() const { return port_; }
    std::string url(const char* scheme = "http") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + "/";
    }

  private:
    std::function<void(int)> serve_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::vector<int> held_; // connections kept open, closed at the end
    std::thread thread_;
};

// Reads the request head, so that the engine's request is not cut off by a reset.
void read_request(int fd) {
    char buffer[4096];
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 2000) <= 0)
            return;
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            return;
        head.append(buffer, static_cast<std::size_t>(got));
    }
}

// Answers one request and ends the connection, so that the engine asks anew on another.
void reply(int fd, const std::string& text) {
    read_request(fd);
    [[maybe_unused]] auto written = ::write(fd, text.data(), text.size());
    ::shutdown(fd, SHUT_RDWR);
}

int closed_port() {
    int port = 0;
    int fd = listening_socket(port);
    ::close(fd);
    return port;
}

TEST(LoadFailures, EachKindTheEngineProducesHasItsStatus) {
    RawServer closes([](int fd) {
        read_request(fd);
        ::shutdown(fd, SHUT_RDWR);
    });
    RawServer garbage([](int fd) { reply(fd, "this is not HTTP at all\r\n\r\n"); });
    RawServer redirect_loop([](int fd) {
        reply(
            fd,
            "HTTP/1.1 302 Found\r\nLocation: /\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
    RawServer plain_http([](int fd) {
        reply(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    });
    std::atomic<bool> asked{false};
    RawServer silent([&asked](int fd) { // keeps the load waiting
        read_request(fd);
        asked = true;
    });

    const struct {
        const char* kind;
        std::string url;
        S status;
    } rows[] = {
        {"connection refused", "http://127.0.0.1:" + std::to_string(closed_port()) + "/",
         S::CannotConnect},
        {"connection closed without an answer", closes.url(), S::ConnectionReset},
        {"an answer that is not HTTP", garbage.url(), S::ErrorHttpInvalidServerResponse},
        // The engine stops after 20 redirections with an error of no domain at all.
        {"redirects without end", redirect_loop.url(), S::Unknown},
        // A handshake that fails is a TLS error of the catch-all kind.
        {"https to a server that speaks plain HTTP", plain_http.url("https"),
         S::CertificateIsInvalid},
        {"mailto link", "mailto:someone@example.com", S::OperationCanceled},
        {"tel link", "tel:+15551234567", S::OperationCanceled},
        {"a scheme nobody handles", "tovik-nothing:x", S::OperationCanceled},
    };

    ShellHarness harness;
    if (!harness.start({{"/index.html", page("<p>start</p>")}}))
        GTEST_SKIP() << "no display: run the tests through scripts/test.sh, which starts Xvfb";
    ASSERT_TRUE(harness.shell().create_window(
        test_window("main", shell::local_url("index.html"), {400, 300})));
    ASSERT_TRUE(harness.run_until([&] { return harness.shell().current_url("main").ok(); }));
    std::vector<shell::LoadFailure> failures;
    ASSERT_TRUE(
        harness.shell()
            .add_load_failed_handler("main",
                                     [&](std::string_view, const shell::LoadFailure& failure) {
                                         failures.push_back(failure);
                                     })
            .ok());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        failures.clear();
        ASSERT_TRUE(harness.shell().navigate("main", row.url).ok());
        ASSERT_TRUE(harness.run_until([&] { return !failures.empty(); }));
        EXPECT_EQ(failures.front().status, row.status)
            << "got " << static_cast<int>(failures.front().status) << " for " << row.url;
    }

    // A load replaced by the next one was stopped, not failed.
    failures.clear();
    ASSERT_TRUE(harness.shell().navigate("main", silent.url()).ok());
    ASSERT_TRUE(harness.run_until([&] { return asked.load(); }));
    ASSERT_TRUE(harness.shell().navigate("main", shell::local_url("index.html")).ok());
    ASSERT_TRUE(harness.run_until([&] { return !failures.empty(); }));
    EXPECT_EQ(failures.front().status, S::OperationCanceled);
}

} // namespace
} // namespace tovik::testing
