// The webview window shell: windows by label, the application-local origin, the page bridge with
// admission of every call, events to pages, managed state and posting to the main loop.
// Everything here runs on the main thread unless a method says otherwise.
#pragma once

#include "common/result.h"
#include "manifest/asset_table.h"
#include "manifest/command_acl.h"
#include "url/url.h"
#include "window_shell/command_request.h"
#include "window_shell/engine.h"
#include "window_shell/event_hub.h"
#include "window_shell/page_call.h"
#include "window_shell/shell_group.h"
#include "window_shell/state_registry.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tovik::runtime {
class SerialQueue;
}

namespace tovik::shell {

class Shell;
using SetupHook = std::function<Result<void>(Shell&)>;
using LogSink = std::function<void(std::string_view line)>;
using LoadFailedHandler = std::function<void(std::string_view label, const LoadFailure& failure)>;
// Whether a download that a page of window `label` starts may be offered to the user, judged by
// the address the window's document was committed at.
using DownloadPolicy = std::function<bool(std::string_view label, const url::Url& committed)>;

// The address of documents the shell loads from text: no origin that the access table admits.
inline constexpr std::string_view blank_document_uri = "about:blank";

struct ShellContext {
    std::shared_ptr<const manifest::AssetSource> assets;
    std::shared_ptr<const manifest::CommandAcl> acl;
    InvokeHandler invoke_handler;
    SetupHook setup;
    std::vector<ImageRgba> window_icons; // every size; none: the engine's default
    LogSink log;                         // one line on standard error when unset
    DownloadPolicy allow_download;       // unset: every download is refused
};

class Shell {
  public:
    static Result<std::unique_ptr<Shell>> create(ShellContext context,
                                                 std::unique_ptr<Engine> engine);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Runs the setup hook once the loop turns, then the loop until exit; returns the exit code.
    int run();
    // Any thread.
    void exit(int exit_code);
    void post(std::function<void()> task);
    bool on_main_thread() const { return engine_->on_main_thread(); }

    Result<void> create_window(WindowOptions options);
    bool has_window(std::string_view label) const;
    // The address of the document the window shows, as it was committed; any thread.
    Result<url::Url> current_url(std::string_view label) const;
    Engine& engine() { return *engine_; }

    // Main thread.
    Result<void> navigate(std::string_view label, std::string_view url);
    // Shows `html` as the window's document at blank_document_uri, so that a generated page is
    // never taken for the origin of the page it stands in for.
    Result<void> load_html(std::string_view label, std::string_view html);
    // Whether the engine puts its own error page over a window whose load failed; any thread.
    Result<void> set_engine_error_page(std::string_view label, EngineErrorPage page);
    // `handler` runs on the main thread for every failed top-level load of the window (a
    // cancelled one too) until the window is gone; any thread.
    Result<void> add_load_failed_handler(std::string_view label, LoadFailedHandler handler);

    // Events to pages; any thread. `delivered`, when given, runs on the main thread once the
    // page has run its listeners (or the window is gone), which lets a producer pace itself.
    void emit(std::string_view event, nlohmann::json payload);
    // To every page, with the payload's keys in the order they were written; any thread.
    void emit_ordered(std::string_view event, nlohmann::ordered_json payload);
    void emit_to(std::string_view label, std::string_view event, nlohmann::json payload,
                 std::function<void()> delivered = {});

    // `listener` runs on the main thread with a webview's label whenever the document it showed
    // is gone: a new document was committed in its place (not a same-document navigation), or
    // its window closed.
    void add_document_end_listener(std::function<void(std::string_view label)> listener);

    StateRegistry& states() { return states_; }
    // Main thread.
    void set_download_policy(DownloadPolicy policy) { context_.allow_download = std::move(policy); }
    void log(std::string_view line) const;

    // Seen only by tests, which must forge calls with a wrong key and know what the right one is.
    std::string_view invoke_key_for_tests() const { return invoke_key_; }

  private:
    class Host;
    class Router;
    class CallReader;
    struct PendingBatch;
    // Who sent a call, taken when it arrives: the window's committed address and document then.
    struct Arrival {
        std::optional<std::string> committed;
        std::uint64_t document = 0;
    };
    Shell(ShellContext context, std::unique_ptr<Engine> engine, std::string invoke_key);

    void handle_bridge_message(std::string_view label, std::string_view message);
    void take_call(const std::string& label, const Arrival& arrival,
                   std::variant<PageCall, MalformedCall> parsed);
    Arrival arrival_of(std::string_view label) const;
    void document_ended(std::string_view label);
    void route_group(const std::string& group, const std::string& bare, CommandRequest& request);
    void queue_script(const std::string& label, std::string script,
                      std::function<void()> delivered = {});
    void queue_call_item(const std::string& label, nlohmann::json item,
                         std::function<void()> delivered);
    void schedule_flush();
    void run_batch(const std::string& label, PendingBatch batch);
    void flush_pending();
    void deliver_reply(const std::string& label, std::uint64_t document, std::uint32_t callback_id,
                       const nlohmann::json& value);
    static std::string reply_script(std::uint32_t callback_id, const nlohmann::json& value);
    static std::string reply_text_script(std::uint32_t callback_id, std::string_view json_text);
    void deliver_reply_script(const std::string& label, std::uint64_t document, std::string script);
    // The document the window shows now: a new number at every commit, 0 before the first.
    std::uint64_t document_of(std::string_view label) const;
    void emit_on_main(const std::string& label, const std::string& event, nlohmann::json payload,
                      std::function<void()> delivered = {});

    struct WindowRecord {
        // Who calls: never a value from the page. Only a commit moves it, never the address a
        // load in progress reports, so a document is judged by its own address until it is gone
        // (history.pushState cannot leave the origin).
        std::optional<std::string> committed_uri;
        // Answers carry the document their call came from: callback ids start again in every
        // document, so a late answer could otherwise resolve an unrelated call of the next one.
        std::uint64_t document = 0;
        EngineErrorPage error_page = EngineErrorPage::Shown;
        std::vector<LoadFailedHandler> load_failed_handlers;
    };

    ShellContext context_;
    std::unique_ptr<Engine> engine_;
    std::string invoke_key_;
    std::unique_ptr<Host> host_;
    std::shared_ptr<Router> router_;
    std::shared_ptr<CallReader> reader_;
    // Per webview, on the main thread only: the calls still being read off the loop, and the
    // queue they are read on.
    struct CallsBeingRead {
        std::size_t count = 0;
        std::shared_ptr<runtime::SerialQueue> queue;
    };
    std::map<std::string, CallsBeingRead, std::less<>> calls_being_read_;
    // Per webview, on the main thread only: the pieces of a long call that came so far.
    struct CallInPieces {
        Arrival arrival;
        std::vector<std::string> pieces;
        std::size_t bytes = 0;
    };
    std::map<std::string, CallInPieces, std::less<>> calls_in_pieces_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    StateRegistry states_;
    EventHub events_;
    std::map<std::string, std::unique_ptr<ShellGroup>, std::less<>> groups_;
    std::vector<std::function<void(std::string_view)>> document_end_listeners_;
    mutable std::mutex windows_mutex_;
    std::map<std::string, WindowRecord, std::less<>> windows_;
    // What waits for a webview's next turn, in order: runs of scripts joined into one, and runs
    // of events that go as one function call with their data as arguments.
    struct PendingRun {
        bool is_call = false;
        std::string script;
        nlohmann::json items; // a call's events, keyed "0", "1", …
    };
    struct PendingBatch {
        std::vector<PendingRun> runs;
        std::vector<std::function<void()>> delivered;
    };
    std::map<std::string, PendingBatch> pending_;
    // Evaluations on their way to each webview, and which document they went to: a new
    // document starts from none, whatever the old one still had.
    struct EvaluationsInFlight {
        std::uint64_t document = 0;
        int count = 0;
    };
    std::map<std::string, EvaluationsInFlight, std::less<>> evaluations_;
    std::uint64_t next_document_ = 1;
    std::uint64_t next_committed_document_ = 1;
    bool flush_scheduled_ = false;
    bool exiting_ = false;
};

} // namespace tovik::shell
