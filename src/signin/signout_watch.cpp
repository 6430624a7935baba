#include "signin/signout_watch.h"

#include "shared_signin/signin_dir.h"
#include "shared_signin/signin_switch.h"
#include "signin/signin_log.h"
#include "terminal/terminal_gate.h"
#include "url/url.h"
#include "window_shell/local_origin.h"
#include "window_shell/shell.h"

#include <memory>
#include <system_error>

namespace tovik::signin {

namespace {

constexpr const char* kMainWindow = "main";

WatcherSeams& seams() {
    static WatcherSeams current;
    return current;
}

// The terminal page holds the user's shells and settings, and a sign-out has nothing to take
// from it: only a page of another origin can have been signed in.
bool keeps_its_page(const shell::Shell& shell, std::string_view label, std::string_view panel_url) {
    if (terminal::require_terminal_app(panel_url))
        return false;
    auto shown = shell.current_url(label);
    return shown && shell::is_local_page(*shown);
}

} // namespace

bool take_newer_signout(std::int64_t stamp) {
    auto& last = last_signed_out_at();
    std::int64_t seen = last.load();
    // The watcher and the focus check may look at once; only one of them acts on a stamp.
    while (stamp > seen)
        if (last.compare_exchange_weak(seen, stamp))
            return true;
    return false;
}

void reset_signed_out_window(shell::Shell& shell, std::string label, std::string address,
                             std::string panel_url) {
    // GTK and WebKit belong to the main thread; the callers only post. The address the page was
    // committed at is judged there, when the reset happens.
    shell.post([&shell, label = std::move(label), address = std::move(address),
                panel_url = std::move(panel_url)] {
        if (keeps_its_page(shell, label, panel_url)) {
            shell.engine().clear_other_origins_data(label, [](bool) {});
            return;
        }
        // WebKit clears asynchronously, and the page must not load again before its cookies are
        // gone.
        shell.engine().clear_website_data(label, [&shell, label, address](bool) {
            if (url::parse(address))
                (void)shell.engine().navigate(label, address);
        });
    });
}

bool signed_out_check(shell::Shell& shell, const std::string& start_address,
                      std::string_view panel_url) {
    if (take_newer_signout(read_signed_out_at(shared_dir()))) {
        signin_log(
            "signed out elsewhere: clearing this app's cookies and showing the sign-in wall");
        reset_signed_out_window(shell, kMainWindow, start_address, std::string(panel_url));
    }
    return shell.has_window(kMainWindow);
}

SignoutWatcher::SignoutWatcher(shell::Shell& shell, std::string start_address,
                               std::string panel_url, std::chrono::milliseconds period,
                               const ThreadStarter& start)
    : shell_(shell), start_address_(std::move(start_address)), panel_url_(std::move(panel_url)),
      period_(period) {
    auto body = [this] { watch(); };
    thread_ = start ? start(body) : std::thread(body);
}

SignoutWatcher::~SignoutWatcher() {
    {
        std::scoped_lock lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void SignoutWatcher::watch() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (wake_.wait_for(lock, period_, [this] { return stopping_; }))
            return;
        // Unlocked: a check may take a moment, and the destructor must be able to say stop.
        lock.unlock();
        const bool window_left = signed_out_check(shell_, start_address_, panel_url_);
        lock.lock();
        if (!window_left)
            return;
    }
}

void set_watcher_seams(WatcherSeams next) {
    seams() = std::move(next);
}

bool install_signout_watch(shell::Shell& shell, const std::string& start_address,
                           const std::string& panel_url) {
    // Runs on the main thread: it must not wait for the main loop.
    shell.engine().set_focus_in_handler(kMainWindow, [&shell, start_address, panel_url] {
        (void)signed_out_check(shell, start_address, panel_url);
    });
    std::shared_ptr<SignoutWatcher> watcher;
    try {
        watcher = std::make_shared<SignoutWatcher>(shell, start_address, panel_url, seams().period,
                                                   seams().start_thread);
    } catch (const std::system_error&) {
        return false;
    }
    // Managed states go first when the shell ends, while the windows it asks about still exist.
    shell.states().manage(std::move(watcher));
    return true;
}

} // namespace tovik::signin
