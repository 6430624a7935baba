// An engine without a display, for tests of code above the shell: it keeps each window's state,
// records every call in order, fails the operations a test names, and runs posted tasks on the
// thread that runs it.
#pragma once

#include "window_shell/engine.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tovik::shell {

// Two kinds of state live here. The windows and the host pointer belong to the main thread and are
// used without a lock; the call log, the failures, the task queue and the quit state are guarded
// by mutex_, since post(), quit() and the log may be used from other threads. Most window
// operations go through change(), which logs first and alters the window last.
class FakeEngine final : public Engine {
  public:
    struct Window {
        WindowOptions options;
        std::vector<UserScript> scripts;
        bool visible = false;
        bool focused = false;
        bool decorated = true;
        bool always_on_top = false;
        bool maximized = false;
        bool minimized = false;
        bool fullscreen = false;
        bool centered = false;
        LogicalSize size;
        // Starts as the address in the options; commit() and load_html() leave it alone.
        std::string url;      // the last address navigated to
        std::string html;     // the last document loaded from text
        std::string base_uri; // its address
    };

    // The thread that constructs it is the main thread.
    FakeEngine() : main_thread_(std::this_thread::get_id()) {}

    // Calls, in order, as "operation label arguments": "set_size main 320x240".
    std::vector<std::string> calls() const {
        // Returns a copy, so the caller can walk it while other threads go on recording.
        std::scoped_lock lock(mutex_);
        return calls_;
    }
    void clear_calls() {
        std::scoped_lock lock(mutex_);
        calls_.clear();
    }
    // Window calls made off the main thread, which a real toolkit would not survive.
    int calls_off_main_thread() const {
        std::scoped_lock lock(mutex_);
        return calls_off_main_thread_;
    }
    // Makes every later `operation` ("set_size", "focus", "create_window"...) fail with `text`.
    void fail(const std::string& operation, std::string text) {
        // The name must be the one given to record(), which is the method's own. The failure lasts
        // as long as the engine, since clear_calls() leaves it, and a second text for the same
        // operation replaces the first. is_visible() and inner_size() do not consult it.
        std::scoped_lock lock(mutex_);
        failures_[operation] = std::move(text);
    }
    // Null when there is no such window. The pointer stays good while other windows come and go,
    // as map nodes do not move, but ends with close() of this one.
    const Window* window(std::string_view label) const {
        auto it = windows_.find(label);
        return it == windows_.end() ? nullptr : &it->second;
    }
    EngineHost* host() const { return host_; }

    // What the toolkit would report; main thread.
    void commit(std::string_view label, std::string_view uri) {
        // Only tells the host: the label is not looked up and the window's state does not change.
        // create_window() and navigate() report no commit, so a test that needs one calls this
        // itself.
        if (host_)
            host_->on_load_committed(label, uri);
    }
    EngineErrorPage fail_load(std::string_view label, LoadFailure failure) {
        return host_ ? host_->on_load_failed(label, failure) : EngineErrorPage::Shown;
    }

    // Runs the tasks posted so far, and those they post; main thread.
    void run_pending() {
        // The lock is dropped before the task runs, because a task may call post(), which takes
        // the same non-recursive mutex. With A and C queued, a task B posted by A runs after C. A
        // task that keeps posting itself keeps this from returning.
        for (;;) {
            std::function<void()> task;
            {
                std::scoped_lock lock(mutex_);
                if (tasks_.empty())
                    return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

    void set_host(EngineHost* host) override { host_ = host; }
    void set_default_icons(const std::vector<ImageRgba>&) override {}

    Result<void> create_window(const WindowOptions& options,
                               const std::vector<UserScript>& scripts) override {
        // Recorded before the duplicate check, so a refused creation is in the log too and a
        // failure set by fail() comes first.
        TRY_VOID(record("create_window", options.label, options.url));
        if (windows_.contains(options.label))
            return Error::message("a window labelled " + options.label + " already exists");
        Window& window = windows_[options.label];
        window.options = options;
        window.scripts = scripts;
        window.visible = options.visible;
        // A window created hidden does not count as focused, whatever the options ask.
        window.focused = options.visible && options.focused;
        window.decorated = options.decorations;
        window.always_on_top = options.always_on_top;
        window.maximized = options.maximized;
        window.size = options.inner_size;
        window.url = options.url;
        return Ok{};
    }
    Result<void> show(std::string_view label) override {
        return change(label, "show", "", [](Window& w) { w.visible = true; });
    }
    Result<void> hide(std::string_view label) override {
        return change(label, "hide", "", [](Window& w) { w.visible = false; });
    }
    Result<void> focus(std::string_view label) override {
        return change(label, "focus", "", [](Window& w) { w.focused = true; });
    }
    Result<void> close(std::string_view label) override {
        TRY_VOID(change(label, "close", "", [](Window&) {}));
        // change() has just found the label, so find() cannot return end() here. The window is
        // erased before the host is told, so a host that looks it up during the callback no longer
        // finds it.
        windows_.erase(windows_.find(label));
        if (host_)
            host_->on_window_destroyed(label);
        return Ok{};
    }
    Result<void> set_always_on_top(std::string_view label, bool on) override {
        return change(label, "set_always_on_top", on ? "on" : "off",
                      [on](Window& w) { w.always_on_top = on; });
    }
    Result<void> set_decorations(std::string_view label, bool on) override {
        return change(label, "set_decorations", on ? "on" : "off",
                      [on](Window& w) { w.decorated = on; });
    }
    Result<void> maximize(std::string_view label) override {
        return change(label, "maximize", "", [](Window& w) { w.maximized = true; });
    }
    Result<void> unmaximize(std::string_view label) override {
        return change(label, "unmaximize", "", [](Window& w) { w.maximized = false; });
    }
    Result<void> minimize(std::string_view label) override {
        return change(label, "minimize", "", [](Window& w) { w.minimized = true; });
    }
    Result<void> set_fullscreen(std::string_view label, bool on) override {
        return change(label, "set_fullscreen", on ? "on" : "off",
                      [on](Window& w) { w.fullscreen = on; });
    }
    Result<void> set_size(std::string_view label, LogicalSize size) override {
        return change(label, "set_size", number(size.width) + "x" + number(size.height),
                      [size](Window& w) { w.size = size; });
    }
    Result<void> center(std::string_view label) override {
        return change(label, "center", "", [](Window& w) { w.centered = true; });
    }
    Result<bool> is_visible(std::string_view label) override {
        // A query leaves no entry in the call log.
        auto it = windows_.find(label);
        if (it == windows_.end())
            return no_window(label);
        return it->second.visible;
    }
    Result<LogicalSize> inner_size(std::string_view label) override {
        auto it = windows_.find(label);
        if (it == windows_.end())
            return no_window(label);
        return it->second.size;
    }
    Result<void> navigate(std::string_view label, std::string_view url) override {
        return change(label, "navigate", url, [url](Window& w) { w.url = std::string(url); });
    }
    void clear_website_data(std::string_view label, std::function<void(bool)> done) override {
        // `done` runs before this returns, and must not be empty. It gets false for an unknown
        // window or a failure set by fail().
        done(change(label, "clear_website_data", "", [](Window&) {}).ok());
    }
    void clear_other_origins_data(std::string_view label, std::function<void(bool)> done) override {
        done(change(label, "clear_other_origins_data", "", [](Window&) {}).ok());
    }
    Result<void> load_html(std::string_view label, std::string_view html,
                           std::string_view base_uri) override {
        // Capturing the views is enough, because change() applies the lambda before it returns;
        // the window keeps its own strings.
        return change(label, "load_html", base_uri, [html, base_uri](Window& w) {
            w.html = std::string(html);
            w.base_uri = std::string(base_uri);
        });
    }
    // The script is neither run nor kept: only the operation and the label are logged. `done` runs
    // inside the call, even for an unknown window or when fail() names this operation, as there is
    // no result to carry the error.
    void evaluate_script(std::string_view label, std::string_view, ScriptWorld,
                         std::function<void()> done = {}) override {
        (void)record("evaluate_script", label, "");
        if (done)
            done();
    }
    // As evaluate_script(): the body and the arguments are dropped, and `done` runs at once.
    void call_function(std::string_view label, std::string_view, nlohmann::json, ScriptWorld,
                       std::function<void()> done = {}) override {
        (void)record("call_function", label, "");
        if (done)
            done();
    }

    void post(std::function<void()> task) override {
        {
            std::scoped_lock lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        wakeup_.notify_all();
    }
    bool on_main_thread() const override { return std::this_thread::get_id() == main_thread_; }
    // Runs posted tasks until quit is called.
    int run() override {
        // The queue is drained before quit_ is looked at, so a task that calls quit(3) does not
        // stop those queued behind it; run() then returns 3 without waiting. quit_ is not cleared,
        // so a later run() drains the queue and returns again.
        for (;;) {
            run_pending();
            std::unique_lock lock(mutex_);
            if (quit_)
                return exit_code_;
            // The predicate also catches a task posted after run_pending() found the queue empty,
            // whose notification came before this wait.
            wakeup_.wait(lock, [this] { return quit_ || !tasks_.empty(); });
            // A quit that arrives with tasks still queued goes round once more to run them.
            if (quit_ && tasks_.empty())
                return exit_code_;
        }
    }
    void quit(int exit_code) override {
        {
            std::scoped_lock lock(mutex_);
            quit_ = true;
            exit_code_ = exit_code;
        }
        wakeup_.notify_all();
    }

  private:
    static Error no_window(std::string_view label) {
        return Error::message("window " + std::string(label) + " not found");
    }
    static std::string number(double value) {
        // std::to_string writes six decimals: 320.5 gives "320.500000", cut to "320.5". For 320
        // the zeros go as far as the point, leaving "320.", and the point is dropped next. The
        // point also protects the zeros of the whole part, so 100 stays "100".
        std::string text = std::to_string(value);
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
        return text;
    }
    Result<void> record(std::string_view operation, std::string_view label,
                        std::string_view arguments) {
        std::scoped_lock lock(mutex_);
        // A call from the wrong thread is counted but otherwise treated like the rest.
        if (!on_main_thread())
            ++calls_off_main_thread_;
        std::string call = std::string(operation) + " " + std::string(label);
        // No trailing space without arguments: "show main", but "set_always_on_top main on".
        if (!arguments.empty())
            call += " " + std::string(arguments);
        calls_.push_back(std::move(call));
        auto failure = failures_.find(std::string(operation));
        if (failure != failures_.end())
            return Error::message(failure->second);
        return Ok{};
    }
    template <class Change>
    Result<void> change(std::string_view label, std::string_view operation,
                        std::string_view arguments, Change apply) {
        // Logging comes first, so a call for an unknown window is in the log as well, and a
        // failure set by fail() wins over "not found". `apply` runs only when both checks pass, so
        // a failed operation leaves the window as it was.
        TRY_VOID(record(operation, label, arguments));
        auto it = windows_.find(label);
        if (it == windows_.end())
            return no_window(label);
        apply(it->second);
        return Ok{};
    }

    EngineHost* host_ = nullptr;
    std::thread::id main_thread_;
    // std::less<> lets a string_view be looked up without building a string.
    std::map<std::string, Window, std::less<>> windows_;
    // Mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    std::condition_variable wakeup_;
    std::vector<std::string> calls_;
    int calls_off_main_thread_ = 0;
    std::map<std::string, std::string> failures_;
    std::deque<std::function<void()>> tasks_;
    bool quit_ = false;
    int exit_code_ = 0;
};

} // namespace tovik::shell
