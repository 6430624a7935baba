// The webview engine under the shell. The shell applies every rule (labels, the local origin,
// admission) before it calls the engine; an engine only translates to its toolkit.
#pragma once

#include "common/result.h"
#include "window_shell/web_error_status.h"
#include "window_shell/window_options.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::shell {

enum class ScriptWorld {
    Page,   // the page's own world
    Bridge, // the bridge's isolated world, invisible to page scripts
};

struct UserScript {
    std::string source;
    ScriptWorld world = ScriptWorld::Page;
};

struct LocalResponse {
    std::string body;
    std::string content_type;
};

// What the engine reports back. Called on the main thread.
class EngineHost {
  public:
    virtual ~EngineHost() = default;
    // A message posted by the bridge of the top frame of window `label`.
    virtual void on_bridge_message(std::string_view label, std::string_view message) = 0;
    // A new top-level document of window `label` was committed at `uri`.
    virtual void on_load_committed(std::string_view label, std::string_view uri) = 0;
    virtual void on_window_destroyed(std::string_view label) = 0;
    virtual LocalResponse serve_local(std::string_view path) = 0;
    // A top-level load of window `label` failed (a cancelled one too, as OperationCanceled).
    // The answer decides whether the engine goes on to show its own error page.
    virtual EngineErrorPage on_load_failed(std::string_view /*label*/,
                                           const LoadFailure& /*failure*/) {
        return EngineErrorPage::Shown;
    }
    // A webview of window `label` (empty when none of ours) started a download of `uri`. True
    // lets the engine ask the user where to save it; false cancels it.
    virtual bool on_download_started(std::string_view /*label*/, std::string_view /*uri*/) {
        return false;
    }
};

struct ImageRgba {
    const unsigned char* pixels = nullptr;
    unsigned width = 0;
    unsigned height = 0;
};

class Engine {
  public:
    virtual ~Engine() = default;

    virtual void set_host(EngineHost* host) = 0;
    // The icon of every window, in all the sizes there are: the window system picks the one
    // that fits each place it shows it (title bar, taskbar, window switcher).
    virtual void set_default_icons(const std::vector<ImageRgba>& icons) = 0;

    // Scripts are injected at document start into the top frame only.
    virtual Result<void> create_window(const WindowOptions& options,
                                       const std::vector<UserScript>& scripts) = 0;
    virtual Result<void> show(std::string_view label) = 0;
    virtual Result<void> hide(std::string_view label) = 0;
    virtual Result<void> focus(std::string_view label) = 0;
    virtual Result<void> close(std::string_view label) = 0;
    virtual Result<void> set_always_on_top(std::string_view label, bool on) = 0;
    virtual Result<void> set_decorations(std::string_view label, bool on) = 0;
    virtual Result<void> maximize(std::string_view label) = 0;
    virtual Result<void> unmaximize(std::string_view label) = 0;
    virtual Result<void> minimize(std::string_view label) = 0;
    virtual Result<void> set_fullscreen(std::string_view label, bool on) = 0;
    virtual Result<void> set_size(std::string_view label, LogicalSize size) = 0;
    virtual Result<void> center(std::string_view label) = 0;
    virtual Result<bool> is_visible(std::string_view label) = 0;
    virtual Result<LogicalSize> inner_size(std::string_view label) = 0;
    virtual Result<void> navigate(std::string_view label, std::string_view url) = 0;
    // Clears every kind of website data of the window's webview (cookies, storage, caches) and
    // then calls `done` on the main thread, with false when that failed or there is no window.
    virtual void clear_website_data(std::string_view /*label*/, std::function<void(bool)> done) {
        done(false);
    }
    // The same for every origin but the application-local one, whose pages keep what they
    // stored (their settings).
    virtual void clear_other_origins_data(std::string_view /*label*/,
                                          std::function<void(bool)> done) {
        done(false);
    }
    // Calls `handler` on the main thread whenever the window gains the keyboard focus; false
    // when there is no such window.
    virtual bool set_focus_in_handler(std::string_view /*label*/,
                                      std::function<void()> /*handler*/) {
        return false;
    }
    virtual Result<void> load_html(std::string_view label, std::string_view html,
                                   std::string_view base_uri) = 0;
    // `done`, when given, runs on the main thread once the page has run the script (or the
    // window is gone).
    virtual void evaluate_script(std::string_view label, std::string_view script, ScriptWorld world,
                                 std::function<void()> done = {}) = 0;
    // Calls a function with `body` whose parameters are the members of `arguments`, an object
    // that fits_function_arguments() accepts. The values reach the page as they are, without
    // being written into script source and parsed back; calls and scripts run in the order
    // they were made. `done` as for evaluate_script.
    virtual void call_function(std::string_view label, std::string_view body,
                               nlohmann::json arguments, ScriptWorld world,
                               std::function<void()> done = {}) = 0;

    // Runs `task` on the main loop at a later turn; callable from any thread.
    virtual void post(std::function<void()> task) = 0;
    virtual bool on_main_thread() const = 0;
    virtual int run() = 0;
    virtual void quit(int exit_code) = 0;
};

} // namespace tovik::shell
