// A plain HTTP server on 127.0.0.1 for end-to-end tests: it serves pages of another origin and
// collects reports from pages that cannot call the application (GET /report?m=...).
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tovik::testing {

// Runs an HTTP server on its own thread and keeps the texts that pages send to it, so that a test
// can poll for them. Binding comes before the thread starts, so the port and origin are known once
// the constructor returns. Requests are handled on the server's threads, hence the lock around the
// reports; the pages are not changed after construction and need none.
class ReportServer {
  public:
    ReportServer() : ReportServer(std::map<std::string, std::string>{}) {}
    explicit ReportServer(std::map<std::string, std::string> pages) : pages_(std::move(pages)) {
        server_.Get("/report", [this](const httplib::Request& request, httplib::Response& reply) {
            {
                std::scoped_lock lock(mutex_);
                reports_.push_back(request.get_param_value("m"));
            }
            changed_.notify_all();
            reply.set_header("Access-Control-Allow-Origin", "*");
            reply.set_content("ok", "text/plain");
        });
        // This pattern matches /report as well; the route above wins because it was registered
        // first.
        server_.Get(R"(/(.*))", [this](const httplib::Request& request, httplib::Response& reply) {
            auto it = pages_.find(request.path);
            if (it == pages_.end()) {
                reply.status = 404;
                return;
            }
            reply.set_content(it->second, "text/html; charset=utf-8");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~ReportServer() {
        // Stopping ends the listen loop; without it the join would wait forever.
        server_.stop();
        thread_.join();
    }
    int port() const { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> reports() const {
        // Returns a copy, so the caller can sort or compare it while further reports arrive.
        std::scoped_lock lock(mutex_);
        return reports_;
    }

  private:
    std::map<std::string, std::string> pages_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> reports_;
};

} // namespace tovik::testing
