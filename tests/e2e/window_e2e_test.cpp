// The window commands and the offline page end to end: the real shell and WebKitGTK under a
// display, real windows on the X server, and real HTTP servers on 127.0.0.1.
#include "common/build_settings.h"
#include "main/offline_page.h"
#include "main/window_commands.h"
#include "main/window_rules.h"
#include "report_server.h"
#include "shell_harness.h"
#include "window_shell/local_origin.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tovik::testing {
namespace {

using nlohmann::json;
using Pages = std::map<std::string, std::string, std::less<>>;

#define START_OR_SKIP(harness, pages)                                                              \
    if (!(harness).start(pages))                                                                   \
    GTEST_SKIP() << "no display (DISPLAY is unset): run the tests through scripts/test.sh, "       \
                    "which starts Xvfb"

// A port of 127.0.0.1 that nobody listens on now. The kernel hands out ports in turn, so it is
// not given again soon.
int closed_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return 0;
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

// The start address's server, started late on a port chosen before: it records the targets
// asked for and answers each with a small page.
class LateServer {
  public:
    explicit LateServer(int port) : port_(port) {}
    ~LateServer() { stop(); }

    bool start() {
        server_.Get(R"(/(.*))", [this](const httplib::Request& request, httplib::Response& reply) {
            {
                std::scoped_lock lock(mutex_);
                targets_.push_back(request.target);
            }
            reply.set_content("<!doctype html><title>panel</title><p>online", "text/html");
        });
        // One request per connection: a kept-alive connection would hold stop() for seconds.
        server_.set_keep_alive_max_count(1);
        if (!server_.bind_to_port("127.0.0.1", port_))
            return false;
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        return true;
    }
    void stop() {
        if (!thread_.joinable())
            return;
        server_.stop();
        thread_.join();
    }
    std::vector<std::string> targets() const {
        std::scoped_lock lock(mutex_);
        return targets_;
    }

  private:
    int port_;
    httplib::Server server_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> targets_;
};

std::string committed(ShellHarness& harness, std::string_view label) {
    auto address = harness.shell().current_url(label);
    return address ? address->href() : std::string();
}

shell::WindowOptions main_window(std::string url, std::string title) {
    shell::WindowOptions options;
    options.label = "main";
    options.url = std::move(url);
    options.title = std::move(title);
    options.inner_size = {640, 480};
    return options;
}

// Sends what the shown page holds to the report server (the page may not call the application).
std::string report_offline_page_script(const ReportServer& server) {
    return "new Image().src = '" + server.origin() +
           "/report?m=' + encodeURIComponent(JSON.stringify({"
           "title: document.title, h1: document.querySelector('h1').textContent,"
           "small: document.querySelector('small').textContent,"
           "button: document.getElementById('r').textContent,"
           "dir: document.documentElement.dir, lang: document.documentElement.lang,"
           "href: location.href}));";
}

struct OfflineRun {
    int port = 0;
    std::string start;
    std::string title = "ترمینال <&> \"1\"";
};

OfflineRun offline_run() {
    OfflineRun run;
    run.port = closed_port();
    // The query holds an "&", as the compiled-in start address does.
    run.start = "http://127.0.0.1:" + std::to_string(run.port) + "/app/terminal?standalone=1&sv=2";
    return run;
}

TEST(OfflinePageE2e, ShowsTheErrorLineAndRetriesUntilTheStartAddressAnswers) {
    OfflineRun run = offline_run();
    ASSERT_NE(run.port, 0);
    ReportServer reports;
    LateServer origin(run.port);
    ShellHarness harness;
    START_OR_SKIP(harness, Pages{});
    ASSERT_TRUE(harness.shell().create_window(main_window(run.start, run.title)));
    install_offline_page(harness.shell(), "main", run.title, run.start);

    enum class Step { WaitForOfflinePage, WaitForItsReport, WaitForRetry } step{};
    bool origin_started = false;
    ASSERT_TRUE(harness.run_until([&] {
        switch (step) {
        case Step::WaitForOfflinePage:
            if (committed(harness, "main") != "about:blank")
                return false;
            harness.shell().engine().evaluate_script("main", report_offline_page_script(reports),
                                                     shell::ScriptWorld::Page);
            step = Step::WaitForItsReport;
            return false;
        case Step::WaitForItsReport:
            if (reports.reports().empty())
                return false;
            // Only now does the start address answer; the page's timer must find it.
            origin_started = origin.start();
            step = Step::WaitForRetry;
            return !origin_started;
        case Step::WaitForRetry:
            return committed(harness, "main") == run.start;
        }
        return false;
    }));
    ASSERT_TRUE(origin_started);
    auto shown = json::parse(reports.reports().front());
    EXPECT_EQ(shown, json({{"title", run.title},
                           {"h1", run.title},
                           {"small", "کدِ خطا · error 12"},
                           {"button", "دوباره بکوش · Retry"},
                           {"dir", "rtl"},
                           {"lang", "fa"},
                           {"href", "about:blank"}}));
    // The retry asked for the start address as it stands, query and all.
    auto targets = origin.targets();
    ASSERT_FALSE(targets.empty());
    EXPECT_EQ(targets.front(), "/app/terminal?standalone=1&sv=2");
}

TEST(OfflinePageE2e, TheButtonRetriesAtOnce) {
    OfflineRun run = offline_run();
    ASSERT_NE(run.port, 0);
    LateServer origin(run.port);
    ShellHarness harness;
    START_OR_SKIP(harness, Pages{});
    ASSERT_TRUE(harness.shell().create_window(main_window(run.start, "Terminal")));
    install_offline_page(harness.shell(), "main", "Terminal", run.start);
    bool clicked = false;
    ASSERT_TRUE(harness.run_until([&] {
        if (!clicked) {
            if (committed(harness, "main") != "about:blank")
                return false;
            if (!origin.start())
                return true;
            // The timer is stopped first, so that only the button can bring the page back.
            harness.shell().engine().evaluate_script(
                "main",
                "for (let i = 1; i < 10000; i++) clearInterval(i);"
                "document.getElementById('r').click();",
                shell::ScriptWorld::Page);
            clicked = true;
            return false;
        }
        return committed(harness, "main") == run.start;
    }));
    EXPECT_EQ(committed(harness, "main"), run.start);
}

TEST(OfflinePageE2e, WindowsWithoutItKeepTheEnginesErrorPage) {
    OfflineRun run = offline_run();
    ASSERT_NE(run.port, 0);
    std::vector<shell::LoadFailure> failures; // outlives the shell, whose handler fills it
    ShellHarness harness;
    START_OR_SKIP(harness, Pages{});
    ASSERT_TRUE(harness.shell().create_window(main_window(run.start, "Terminal")));
    ASSERT_TRUE(harness.shell().add_load_failed_handler(
        "main",
        [&](std::string_view, const shell::LoadFailure& failure) { failures.push_back(failure); }));
    // The engine's own page commits under the address that failed.
    ASSERT_TRUE(harness.run_until([&] { return committed(harness, "main") == run.start; }));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].uri, run.start);
    EXPECT_EQ(failures[0].status, shell::WebErrorStatus::CannotConnect);
}

TEST(WindowCommandsE2e, AChildWindowGetsThePanelAddressAndNoBootLanguage) {
    ShellHarness harness;
    START_OR_SKIP(harness, (Pages{{"/probe.html", page(R"(<script>
report({ done: true, panel: window.__TK_PANEL_URL, bootLang: '__TK_BOOT_LANG' in window,
         bridgeSawPanel: window.__bridgeSawPanel });
</script>)")}}));
    ASSERT_TRUE(harness.shell().create_window(main_window("about:blank", "Terminal")));
    // The real options of tovik_open_window for a page of the panel host, then the address is
    // swapped for a local page: the panel host cannot be reached from here, and its pages would
    // take the network. The window's script is the one under test, and it runs on any document.
    window_rules::ChildWindowRequest request;
    request.url = "https://" + std::string(settings::panel_host) + "/app/chess";
    request.label = "private-probe";
    auto options = window_rules::child_window_options(
        request, settings::default_panel_url, "window.__bridgeSawPanel = window.__TK_PANEL_URL;");
    ASSERT_TRUE(options.ok()) << options.error().text();
    options->url = shell::local_url("probe.html");
    std::optional<Result<void>> opened;
    std::thread worker([&] { opened = open_or_front_window(harness.shell(), *options); });
    // The worker is served on the loop's first turn, so it is done by the time the loop ends.
    bool finished = harness.run_until(
        [&] { return !harness.reports.empty() && harness.reports.back().value("done", false); });
    worker.join();
    ASSERT_TRUE(finished);
    ASSERT_TRUE(opened && opened->ok());
    const json& out = harness.reports.back();
    EXPECT_EQ(out["panel"], std::string(settings::default_panel_url));
    EXPECT_EQ(out["bootLang"], false);
    EXPECT_EQ(out["bridgeSawPanel"], std::string(settings::default_panel_url));
    EXPECT_TRUE(harness.shell().has_window("private-probe"));
}

// The toolkit's window of that title, and what the X server holds for it.
struct XWindowState {
    bool found = false;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool has_decoration_hint = false;
    int decorations = -1;
};

XWindowState x_window_state(std::string_view title) {
    XWindowState state;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        const char* shown = gtk_window_get_title(window);
        GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
        if (!shown || title != shown || !gdk_window)
            continue;
        state.found = true;
        gdk_window_get_geometry(gdk_window, &state.x, &state.y, &state.width, &state.height);
        GdkWMDecoration decorations{};
        state.has_decoration_hint = gdk_window_get_decorations(gdk_window, &decorations);
        state.decorations = static_cast<int>(decorations);
    }
    g_list_free(toplevels);
    return state;
}

GdkRectangle work_area() {
    GdkRectangle area{};
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor)
        monitor = gdk_display_get_monitor(display, 0);
    if (monitor)
        gdk_monitor_get_workarea(monitor, &area);
    return area;
}

TEST(WindowCommandsE2e, SizeAndFramelessChangeTheRealWindow) {
    ShellHarness harness;
    START_OR_SKIP(harness, Pages{});
    const std::string title = "window-ctl-probe";
    ASSERT_TRUE(harness.shell().create_window(main_window("about:blank", title)));
    std::optional<Result<void>> sized;
    std::optional<Result<void>> frameless;
    std::thread worker([&] {
        // As the dispatcher's task would: from a worker, with a height below the minimum.
        sized = tovik_window_ctl(harness.shell(), "main", "size", 900, 100);
        frameless =
            tovik_window_ctl(harness.shell(), "main", "frameless", std::nullopt, std::nullopt);
    });
    const GdkRectangle area = work_area();
    XWindowState state;
    bool finished = harness.run_until([&] {
        state = x_window_state(title);
        return frameless && state.width == 900 && state.height == 240 && state.has_decoration_hint;
    });
    worker.join();
    ASSERT_TRUE(finished);
    ASSERT_TRUE(sized && sized->ok()) << (sized && !sized->ok() ? sized->error().text() : "");
    ASSERT_TRUE(frameless && frameless->ok());
    EXPECT_EQ(state.decorations, 0);
    EXPECT_EQ(state.x, area.x + (area.width - 900) / 2);
    EXPECT_EQ(state.y, area.y + (area.height - 240) / 2);

    std::optional<Result<void>> framed;
    std::thread again([&] { framed = tovik_window_ctl(harness.shell(), "main", "framed", 0, 0); });
    finished = harness.run_until([&] {
        state = x_window_state(title);
        return framed && state.has_decoration_hint && state.decorations != 0;
    });
    again.join();
    ASSERT_TRUE(finished);
    EXPECT_TRUE(framed->ok());
    // The size of a framed window is left alone.
    EXPECT_EQ(state.width, 900);
}

} // namespace
} // namespace tovik::testing
