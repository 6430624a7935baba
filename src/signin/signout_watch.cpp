#include "signin/signout_watch.h"

#include "signin/signin_dir.h"
#include "signin/signin_log.h"
#include "signin/signin_switch.h"
#include "url/url.h"
#include "window_shell/shell.h"

#include <thread>

namespace tovik::signin {

namespace {
constexpr const char* kMainWindow = "main";
}

bool take_newer_signout(std::int64_t stamp) {
    auto& last = last_signed_out_at();
    std::int64_t seen = last.load();
    // The watcher and the focus check may look at once; only one of them acts on a stamp.
    while (stamp > seen)
        if (last.compare_exchange_weak(seen, stamp))
            return true;
    return false;
}

bool signed_out_check(shell::Shell& shell, const std::string& start_address) {
    if (!shell.has_window(kMainWindow))
        return false;
    if (!take_newer_signout(read_signed_out_at(shared_dir())))
        return true;
    signin_log("signed out elsewhere: clearing this app's cookies and showing the sign-in wall");
    // GTK and WebKit belong to the main thread; the watcher only posts.
    shell.post([&shell, start_address] {
        shell.engine().clear_website_data(kMainWindow, [&shell, start_address](bool) {
            if (url::parse(start_address))
                (void)shell.engine().navigate(kMainWindow, start_address);
        });
    });
    return true;
}

void signout_watcher(shell::Shell& shell, const std::string& start_address,
                     const std::atomic<bool>* stop) {
    do
        std::this_thread::sleep_for(kSignoutWatchPeriod);
    while ((stop == nullptr || !stop->load()) && signed_out_check(shell, start_address));
}

void install_signout_watch(shell::Shell& shell, const std::string& start_address) {
    // Runs on the main thread: it must not wait for the main loop.
    shell.engine().set_focus_in_handler(
        kMainWindow, [&shell, start_address] { (void)signed_out_check(shell, start_address); });
    std::thread([&shell, start_address] { signout_watcher(shell, start_address); }).detach();
}

} // namespace tovik::signin
