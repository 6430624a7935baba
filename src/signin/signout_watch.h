// Noticing a sign-out made by another app of the family (or by this one's tovik_signin_forget):
// a newer stamp in the sign-out marker resets the main window, checked every 1.5 s by a watcher
// thread and whenever the main window gains the focus.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace tovik::shell {
class Shell;
}

namespace tovik::signin {

inline constexpr std::chrono::milliseconds kSignoutWatchPeriod{1500};

// True once for each stamp newer than the newest this process has acted on, which it records.
bool take_newer_signout(std::int64_t stamp);

// Forgets the sign-in in window `label`, on the main loop; safe on any thread, and never waits
// for the loop. In the terminal edition (told by `panel_url`) a window that shows an
// application-local page keeps that page, the sessions it started and what it stored: only the
// website data of the other origins goes. Any other window loses all its website data and then
// goes to `address`, when that parses.
void reset_signed_out_window(shell::Shell& shell, std::string label, std::string address,
                             std::string panel_url);

// Resets the main window (to `start_address`) when the marker holds a newer stamp. The stamp is
// recorded and logged even when the window is gone. Safe on any thread; never waits for the main
// loop. False once the main window is gone.
bool signed_out_check(shell::Shell& shell, const std::string& start_address,
                      std::string_view panel_url);

// The watcher thread: a check every period, until the main window is gone or the watcher is
// destroyed. Its destructor wakes the thread from its sleep and joins it.
class SignoutWatcher {
  public:
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;

    // Starts the thread with `start` (std::thread when empty); throws std::system_error when it
    // cannot start.
    SignoutWatcher(shell::Shell& shell, std::string start_address, std::string panel_url,
                   std::chrono::milliseconds period = kSignoutWatchPeriod,
                   const ThreadStarter& start = {});
    ~SignoutWatcher();
    SignoutWatcher(const SignoutWatcher&) = delete;
    SignoutWatcher& operator=(const SignoutWatcher&) = delete;

  private:
    void watch();

    shell::Shell& shell_;
    const std::string start_address_;
    const std::string panel_url_;
    const std::chrono::milliseconds period_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

// What tests change of the watcher that install_signout_watch starts.
struct WatcherSeams {
    std::chrono::milliseconds period = kSignoutWatchPeriod;
    SignoutWatcher::ThreadStarter start_thread;
};
// Tests only, before the setup hook runs.
void set_watcher_seams(WatcherSeams seams);

// Installs the focus check on the main window and starts the watcher, which the shell's managed
// states own: the shell stops and joins it before anything the watcher uses goes. Called by the
// setup hook on the main thread once the main window exists, and only when the shared sign-in is
// on. False when the thread cannot start.
[[nodiscard]] bool install_signout_watch(shell::Shell& shell, const std::string& start_address,
                                         const std::string& panel_url);

} // namespace tovik::signin
