// An HTTPS server in the test process on 127.0.0.1, with a certificate made for this run by the
// openssl command line. Each test scripts its replies: status, body, a delay before the head, a
// stall inside the body, a connection cut in the middle of the body.
#pragma once

#include "platform/process/run_capture.h"
#include "platform/process/testing/temp_dir.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tovik::signin::testing {

struct SeenRequest {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> headers; // names in lower case
    std::string body;
};

struct ScriptedReply {
    int status = 200;
    std::string body;
    std::map<std::string, std::string> headers;
    std::chrono::milliseconds head_delay{0};
    // After this many body bytes the reply stalls for `stall` (std::nullopt: no stall), then
    // either sends the rest or, when `cut`, closes the connection.
    std::size_t stall_after = 0;
    std::optional<std::chrono::milliseconds> stall;
    bool cut = false;
    // Runs on the server's thread as the request arrives, before the head delay.
    std::function<void()> on_arrival;
};

inline constexpr std::chrono::milliseconds kForever{std::chrono::hours(1)};

// A certificate for 127.0.0.1 and its key, in a scratch directory of their own.
class TestCertificate {
  public:
    TestCertificate() {
        auto made = process::run_capture(
            "/usr/bin/openssl",
            {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", key(), "-out", cert(), "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
             "subjectAltName=IP:127.0.0.1"},
            {.environment = std::vector<std::string>{"PATH=/usr/bin:/bin", "HOME=" + dir_.path(),
                                                     "OPENSSL_CONF=/dev/null"}});
        ok_ = made && made->status.success();
    }
    bool ok() const { return ok_; }
    std::string cert() const { return dir_.path() + "/cert.pem"; }
    std::string key() const { return dir_.path() + "/key.pem"; }

  private:
    process::testing::TempDir dir_;
    bool ok_ = false;
};

class HttpsTestServer {
  public:
    explicit HttpsTestServer(const TestCertificate& certificate)
        : server_(certificate.cert().c_str(), certificate.key().c_str()) {
        auto handle = [this](const httplib::Request& request, httplib::Response& response) {
            serve(request, response);
        };
        server_.Post(".*", handle);
        server_.Get(".*", handle);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() before the accept loop runs would be lost, and the join would never return.
        while (port_ > 0 && !server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~HttpsTestServer() {
        {
            std::scoped_lock lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        server_.stop();
        thread_.join();
    }
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    bool valid() const { return port_ > 0 && server_.is_valid(); }
    int port() const { return port_; }
    std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

    // The reply for requests to `path`; a path without a script gets 404.
    void script(const std::string& path, ScriptedReply reply) {
        std::scoped_lock lock(mutex_);
        scripts_[path] = std::move(reply);
    }
    std::vector<SeenRequest> seen() const {
        std::scoped_lock lock(mutex_);
        return seen_;
    }

  private:
    // Sleeps for `duration`, or less when the server stops, so no handler outlives it.
    void pause(std::chrono::milliseconds duration) {
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, duration, [this] { return stopping_; });
    }

    void serve(const httplib::Request& request, httplib::Response& response) {
        ScriptedReply reply;
        {
            std::scoped_lock lock(mutex_);
            SeenRequest seen{request.method, request.path, {}, request.body};
            for (const auto& [name, value] : request.headers) {
                std::string lower = name;
                for (char& c : lower)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                seen.headers.emplace(lower, value);
            }
            seen_.push_back(std::move(seen));
            auto it = scripts_.find(request.path);
            if (it == scripts_.end()) {
                response.status = 404;
                return;
            }
            reply = it->second;
        }
        if (reply.on_arrival)
            reply.on_arrival();
        pause(reply.head_delay);
        response.status = reply.status;
        for (const auto& [name, value] : reply.headers)
            response.set_header(name, value);
        if (!reply.stall && !reply.cut) {
            response.set_content(reply.body, "application/json");
            return;
        }
        response.set_content_provider(
            reply.body.size(), "application/json",
            [this, reply](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                std::size_t first = std::min(reply.stall_after, reply.body.size());
                if (offset < first) {
                    sink.write(reply.body.data() + offset, first - offset);
                    return true;
                }
                if (reply.stall)
                    pause(*reply.stall);
                if (reply.cut)
                    return false;
                sink.write(reply.body.data() + offset, reply.body.size() - offset);
                return true;
            });
    }

    httplib::SSLServer server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::map<std::string, ScriptedReply> scripts_;
    std::vector<SeenRequest> seen_;
};

} // namespace tovik::signin::testing
