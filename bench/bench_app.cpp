// The application as main.cpp builds it (manifest, dispatcher, asset table, splash, main window,
// watchdog), with one addition for measuring: the benchmark page script after the main window's
// own scripts. The shipped binary has no such hook.
//
// The page's reports (tovik_app_ready calls carrying "bench") are written to standard output as
// lines "BENCH {json}" with the wall-clock time they arrived. A "wait" or "memory" report is
// answered with the next line on standard input (as JSON; null if it is none), so that the
// driver tells the page what to do next, or measures the processes while the page stands still;
// the main loop goes on meanwhile. Other tovik_app_ready calls are written as {"kind":"ready"}
// and then go to the dispatcher. The page reads the files of BENCH_LIMIT_DIR under /bench/.
//
//   BENCH_PAGE_CONFIG='{"mode":"driven",...}' BENCH_LIMIT_DIR=/tmp/outputs tovik-bench-app
#include "main/boot_language.h"
#include "main/command_table.h"
#include "main/dispatcher.h"
#include "main/manifest_thread.h"
#include "main/offline_page.h"
#include "main/page_state.h"
#include "main/setup_hook.h"
#include "main/splash_watchdog.h"
#include "main/startup.h"
#include "main/window_icons.h"
#include "manifest/editions.h"
#include "page-scripts/desktop_bridge_script.h"
#include "window_shell/shell.h"
#include "window_shell/webkit_engine.h"

#include <glib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tovik;

std::string read_text_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

double epoch_ms() {
    using namespace std::chrono;
    return static_cast<double>(
               duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()) /
           1000.0;
}

void print_report(nlohmann::json report) {
    report["recv_epoch_ms"] = epoch_ms();
    std::string line =
        "BENCH " + report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

// The embedded front end, and the benchmark's files for the in-page limit under /bench/.
class BenchAssets final : public manifest::AssetSource {
  public:
    BenchAssets(std::shared_ptr<const manifest::AssetSource> inner, std::string limit_dir)
        : inner_(std::move(inner)), limit_dir_(std::move(limit_dir)) {}
    bool contains(std::string_view key) const override {
        return limit_path(key) || inner_->contains(key);
    }
    std::optional<std::string> get(std::string_view key) const override {
        if (auto path = limit_path(key))
            return read_text_file(*path);
        return inner_->get(key);
    }

  private:
    std::optional<std::string> limit_path(std::string_view key) const {
        constexpr std::string_view prefix = "/bench/";
        if (limit_dir_.empty() || !key.starts_with(prefix))
            return std::nullopt;
        const std::string_view name = key.substr(prefix.size());
        if (name.empty() || name.find('/') != std::string_view::npos || name.starts_with("."))
            return std::nullopt;
        return limit_dir_ + "/" + std::string(name);
    }
    std::shared_ptr<const manifest::AssetSource> inner_;
    std::string limit_dir_;
};

// The reports that wait for the driver's next line, answered from a thread that reads standard
// input.
class DriverLines {
  public:
    void wait(shell::Responder responder) {
        std::lock_guard lock(mutex_);
        waiting_.push_back(std::move(responder));
        cv_.notify_one();
    }
    void start() {
        std::thread([this] {
            std::string line;
            while (std::getline(std::cin, line)) {
                nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
                if (value.is_discarded())
                    value = nullptr;
                std::unique_lock lock(mutex_);
                cv_.wait(lock, [this] { return !waiting_.empty(); });
                shell::Responder responder = std::move(waiting_.front());
                waiting_.pop_front();
                lock.unlock();
                responder.resolve(std::move(value));
            }
        }).detach();
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<shell::Responder> waiting_;
};

DriverLines& driver_lines() {
    static DriverLines* lines = new DriverLines();
    return *lines;
}

std::string bench_page_script() {
    const char* config = std::getenv("BENCH_PAGE_CONFIG");
    return std::string("window.__BENCH=") + (config ? config : "{}") +
           ";\nwindow.__BENCH_REPORT=function(o){return "
           "window.__TOVIK_INTERNALS__.invoke('tovik_app_ready',{bench:o});};\n" +
           read_text_file(TOVIK_SOURCE_DIR "/bench/page/bench_hook.js");
}

// app::shell_setup with the benchmark script after the main page's own.
Result<void> bench_setup(shell::Shell& shell, const app::LaunchConfig& config) {
    app::register_managed_states(shell.states(), config.edition.panel_url);
    std::string boot_language =
        app::read_boot_language(config.edition.product.identifier, config.edition.product.name);
    app::PageScripts scripts =
        app::page_scripts(config.edition, config.start_address, boot_language,
                          ::tovik::page_scripts::desktop_bridge());
    TRY_VOID(shell.create_window(app::main_window_options(
        config, std::move(scripts.main) + "\n" + bench_page_script(), std::nullopt)));
    (void)shell.create_window(app::splash_window_options(config, std::move(scripts.splash)));
    if (config.start_address.starts_with("http"))
        install_offline_page(shell, "main", app::app_title(config.edition), config.start_address);
    std::thread([&shell] {
        app::SteadyWatchdogClock clock;
        app::WatchdogActions actions;
        actions.log = [&shell](const std::string& line) { shell.log(line); };
        actions.swap_windows = [&shell] {
            shell.post([&shell] {
                (void)shell.engine().show("main");
                (void)shell.engine().focus("main");
                if (shell.has_window("splash"))
                    (void)shell.engine().close("splash");
            });
        };
        app::splash_watchdog(clock, app::PAGE_READY, actions);
    }).detach();
    return Ok{};
}

bool handle_report(shell::CommandRequest& request) {
    if (request.command != "tovik_app_ready")
        return false;
    const auto* args = std::get_if<nlohmann::json>(&request.args);
    if (!args || !args->is_object() || !args->contains("bench")) {
        print_report({{"kind", "ready"}});
        return false;
    }
    nlohmann::json report = (*args)["bench"];
    print_report(report);
    const std::string kind = report.value("kind", "");
    if (kind == "memory" || kind == "wait")
        driver_lines().wait(request.responder);
    else
        request.responder.resolve(nullptr);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    // The terminal's program, whatever edition the build is configured for: it is what is measured.
    const manifest::Edition& edition = manifest::editions::terminal;
    auto built = app::build_manifest_on_large_stack(edition.product);
    if (!built) {
        std::fprintf(stderr, "%s\n", built.error().text().c_str());
        return 101;
    }
    auto manifest = std::make_shared<const manifest::ShellManifest>(std::move(built).value());
    g_set_prgname(std::string(manifest->config.identifier).c_str());
    if (!app::prepare_webkit_environment())
        return 101;
    app::LaunchConfig config{app::app_title(edition),
                             app::choose_start_address(args, edition.panel_url), edition};

    auto engine = shell::WebKitGtkEngine::create();
    if (!engine) {
        std::fprintf(stderr, "%s\n", engine.error().text().c_str());
        return 101;
    }
    auto dispatcher =
        std::make_shared<app::Dispatcher>(app::command_table(std::string(edition.panel_url)));
    shell::ShellContext context;
    const char* limit_dir = std::getenv("BENCH_LIMIT_DIR");
    context.assets = std::make_shared<BenchAssets>(
        std::shared_ptr<const manifest::AssetSource>(manifest, &manifest->assets),
        limit_dir ? limit_dir : "");
    driver_lines().start();
    context.acl = std::shared_ptr<const manifest::CommandAcl>(manifest, &manifest->acl);
    context.window_icons = app::window_icons();
    context.setup = [config](shell::Shell& shell) { return bench_setup(shell, config); };
    context.invoke_handler = [dispatcher](shell::CommandRequest& request) {
        return handle_report(request) || dispatcher->invoke(request);
    };
    auto shell = shell::Shell::create(std::move(context), std::move(engine).value());
    if (!shell) {
        std::fprintf(stderr, "%s\n", shell.error().text().c_str());
        return 101;
    }
    return (*shell)->run();
}
