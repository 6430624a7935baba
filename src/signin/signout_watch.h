// Noticing a sign-out made by another app of the family (or by this one's tovik_signin_forget):
// a newer stamp in the sign-out marker resets the main window, checked every 1.5 s by a watcher
// thread and whenever the main window gains the focus.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace tovik::shell {
class Shell;
}

namespace tovik::signin {

inline constexpr std::chrono::milliseconds kSignoutWatchPeriod{1500};

// True once for each stamp newer than the newest this process has acted on, which it records.
bool take_newer_signout(std::int64_t stamp);

// Resets the main window when the marker holds a newer stamp: logs, clears its website data and
// then navigates it to `start_address` (when that parses), all on the main loop, without waiting
// for it. Safe on any thread. False once the main window is gone.
bool signed_out_check(shell::Shell& shell, const std::string& start_address);

// The watcher thread's body: every period a check, until the main window is gone (or `stop`,
// for tests, is set).
void signout_watcher(shell::Shell& shell, const std::string& start_address,
                     const std::atomic<bool>* stop = nullptr);

// Installs the focus check on the main window and starts the watcher thread, which ends with
// the main window. Called by the setup hook once the main window exists, and only when the
// shared sign-in is on.
void install_signout_watch(shell::Shell& shell, const std::string& start_address);

} // namespace tovik::signin
