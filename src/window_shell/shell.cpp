#include "window_shell/shell.h"

#include "platform/runtime/serial_queue.h"
#include "window_shell/admission.h"
#include "window_shell/asset_resolver.h"
#include "window_shell/bridge_scripts.h"
#include "window_shell/event_group.h"
#include "window_shell/fast_json.h"
#include "window_shell/function_arguments.h"
#include "window_shell/invoke_key.h"
#include "window_shell/local_origin.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <utility>

namespace tovik::shell {

namespace {

// Two: one can run while the next is already on its way, so the page never sits idle for a round
// trip between scripts. More would only queue in the page behind its own work (a terminal widget
// parses in slices of a dozen milliseconds), where the same events are better sent together.
constexpr int max_evaluations_in_flight = 2;

} // namespace

// The engine's callbacks, kept off Shell's public face.
class Shell::Host final : public EngineHost {
  public:
    explicit Host(Shell& shell) : shell_(shell) {}
    void on_bridge_message(std::string_view label, std::string_view message) override {
        shell_.handle_bridge_message(label, message);
    }
    void on_load_committed(std::string_view label, std::string_view uri) override {
        {
            std::scoped_lock lock(shell_.windows_mutex_);
            auto it = shell_.windows_.find(label);
            if (it == shell_.windows_.end())
                return;
            it->second.committed_uri = std::string(uri);
            it->second.document = shell_.next_committed_document_++;
        }
        // The old document's handler ids mean nothing to the new one, and an evaluation still
        // on its way to the old document holds up nothing for the new one.
        shell_.events_.forget(label);
        shell_.evaluations_.erase(std::string(label));
        // What waited to be sent was made for the old document; its producers hear it is done.
        if (auto held = shell_.pending_.extract(std::string(label)))
            for (const auto& callback : held.mapped().delivered)
                callback();
        shell_.document_ended(label);
    }
    void on_window_destroyed(std::string_view label) override {
        bool last = false;
        {
            std::scoped_lock lock(shell_.windows_mutex_);
            if (auto it = shell_.windows_.find(label); it != shell_.windows_.end())
                shell_.windows_.erase(it);
            last = shell_.windows_.empty();
        }
        shell_.events_.forget(label);
        shell_.pending_.erase(std::string(label));
        shell_.evaluations_.erase(std::string(label));
        if (auto it = shell_.calls_being_read_.find(label);
            it != shell_.calls_being_read_.end() && it->second.count == 0)
            shell_.calls_being_read_.erase(it);
        if (auto it = shell_.calls_in_pieces_.find(label); it != shell_.calls_in_pieces_.end())
            shell_.calls_in_pieces_.erase(it);
        shell_.document_ended(label);
        if (last && !shell_.exiting_)
            shell_.exit(0);
    }
    EngineErrorPage on_load_failed(std::string_view label, const LoadFailure& failure) override {
        EngineErrorPage page = EngineErrorPage::Shown;
        std::vector<LoadFailedHandler> handlers;
        {
            std::scoped_lock lock(shell_.windows_mutex_);
            auto it = shell_.windows_.find(label);
            if (it == shell_.windows_.end())
                return page;
            page = it->second.error_page;
            handlers = it->second.load_failed_handlers;
        }
        // Outside the lock: a handler loads a new document, and may ask for the window's address.
        for (const auto& handler : handlers)
            handler(label, failure);
        return page;
    }
    bool on_download_started(std::string_view label, std::string_view uri) override {
        bool allowed = false;
        if (shell_.context_.allow_download) {
            auto committed = shell_.current_url(label);
            allowed = committed && shell_.context_.allow_download(label, *committed);
        }
        // A data: address can be the whole file.
        if (!allowed)
            shell_.log("download refused: " + std::string(uri.substr(0, 200)) + " (window " +
                       std::string(label) + ")");
        return allowed;
    }
    LocalResponse serve_local(std::string_view path) override {
        std::string key = resolve_asset_key(path, *shell_.context_.assets);
        auto body = shell_.context_.assets->get(key);
        if (!body)
            return LocalResponse{{}, "text/plain"};
        std::string type(content_type_for(key, *body));
        return LocalResponse{std::move(*body), std::move(type)};
    }

  private:
    Shell& shell_;
};

// Answers from any thread reach the page through the main loop. The weak token stops answers
// that arrive after the shell has gone.
class Shell::Router final : public ReplyRouter {
  public:
    explicit Router(Shell& shell) : shell_(&shell), alive_(shell.alive_) {}
    void deliver(const std::string& label, std::uint32_t callback_id,
                 nlohmann::json value) override {
        // An answer that names no document goes to the one shown now.
        std::uint64_t document = 0;
        if (std::scoped_lock lock(mutex_); shell_)
            document = shell_->document_of(label);
        deliver_to_document(label, document, callback_id, std::move(value));
    }
    // The script is written where the answer comes from, off the main loop when it comes from
    // another thread: a long answer (a listing of 100,000 entries) takes a while to write.
    void deliver_to_document(const std::string& label, std::uint64_t document,
                             std::uint32_t callback_id, nlohmann::json value) override {
        send(label, document, reply_script(callback_id, value));
    }
    // JSON text is a JavaScript literal as it stands: the script is written around it, and the
    // text freed before the page reads the script.
    void deliver_text_to_document(const std::string& label, std::uint64_t document,
                                  std::uint32_t callback_id, std::string json_text) override {
        std::string script = reply_text_script(callback_id, json_text);
        std::string().swap(json_text);
        send(label, document, std::move(script));
    }
    void close() {
        std::scoped_lock lock(mutex_);
        shell_ = nullptr;
    }

  private:
    void send(const std::string& label, std::uint64_t document, std::string script) {
        std::scoped_lock lock(mutex_);
        if (!shell_)
            return;
        if (shell_->on_main_thread()) {
            shell_->deliver_reply_script(label, document, std::move(script));
            return;
        }
        Shell* shell = shell_;
        std::weak_ptr<bool> alive = alive_;
        // Shared: the engine's tasks are copyable.
        auto held = std::make_shared<std::string>(std::move(script));
        shell_->engine_->post([shell, alive, label, document, held] {
            if (alive.lock())
                shell->deliver_reply_script(label, document, std::move(*held));
        });
    }

    std::mutex mutex_;
    Shell* shell_;
    std::weak_ptr<bool> alive_;
};

// A call too long to read between two frames is read on the runtime's blocking pool, and the
// shell takes it on the main loop once read. The weak token drops a call read after the shell
// has gone.
class Shell::CallReader final : public std::enable_shared_from_this<CallReader> {
  public:
    explicit CallReader(Shell& shell) : shell_(&shell), alive_(shell.alive_) {}
    // `pieces` joined are the call's text.
    void read(runtime::SerialQueue& queue, std::string label, Arrival arrival,
              std::vector<std::string> pieces) {
        queue.push([self = shared_from_this(), label = std::move(label),
                    arrival = std::move(arrival), pieces = std::move(pieces)]() mutable {
            std::string text;
            if (pieces.size() == 1) {
                text = std::move(pieces.front());
            } else {
                std::size_t total = 0;
                for (const auto& piece : pieces)
                    total += piece.size();
                // With the fast reader's padding, so that it reads the text where it stands.
                text.reserve(total + fast_json_padding);
                for (auto& piece : pieces)
                    text += std::exchange(piece, {});
            }
            auto parsed = parse_page_call_taking(std::move(text));
            self->hand_over(std::move(label), std::move(arrival), std::move(parsed));
        });
    }
    void close() {
        std::scoped_lock lock(mutex_);
        shell_ = nullptr;
    }

  private:
    void hand_over(std::string label, Arrival arrival, std::variant<PageCall, MalformedCall> call) {
        std::scoped_lock lock(mutex_);
        if (!shell_)
            return;
        Shell* shell = shell_;
        std::weak_ptr<bool> alive = alive_;
        // Shared: the engine's tasks are copyable, and a call may be most of 64 MiB.
        auto held = std::make_shared<std::variant<PageCall, MalformedCall>>(std::move(call));
        shell_->engine_->post(
            [shell, alive, label = std::move(label), arrival = std::move(arrival), held] {
                if (alive.lock())
                    shell->take_call(label, arrival, std::move(*held));
            });
    }
    std::mutex mutex_;
    Shell* shell_;
    std::weak_ptr<bool> alive_;
};

Result<std::unique_ptr<Shell>> Shell::create(ShellContext context, std::unique_ptr<Engine> engine) {
    if (!context.assets || !context.acl || !engine)
        return Error::message("the shell needs its assets, access table and engine");
    TRY_ASSIGN(std::string key, draw_invoke_key());
    return std::unique_ptr<Shell>(new Shell(std::move(context), std::move(engine), std::move(key)));
}

Shell::Shell(ShellContext context, std::unique_ptr<Engine> engine, std::string invoke_key)
    : context_(std::move(context)), engine_(std::move(engine)), invoke_key_(std::move(invoke_key)),
      host_(std::make_unique<Host>(*this)) {
    router_ = std::make_shared<Router>(*this);
    reader_ = std::make_shared<CallReader>(*this);
    engine_->set_host(host_.get());
    if (!context_.window_icons.empty())
        engine_->set_default_icons(context_.window_icons);
    groups_.emplace("event", std::make_unique<EventGroup>(events_));
    for (const char* name :
         {"app", "image", "menu", "path", "resources", "tray", "webview", "window"})
        groups_.emplace(name, std::make_unique<EmptyGroup>());
}

Shell::~Shell() {
    states_.clear();
    router_->close();
    reader_->close();
    alive_.reset();
    exiting_ = true;
    engine_.reset();
}

int Shell::run() {
    std::weak_ptr<bool> alive = alive_;
    engine_->post([this, alive] {
        if (!alive.lock() || !context_.setup)
            return;
        auto done = context_.setup(*this);
        if (!done) {
            log("Failed to setup app: " + done.error().text());
            exit(101);
        }
    });
    return engine_->run();
}

void Shell::exit(int exit_code) {
    if (!on_main_thread()) {
        post([this, exit_code] { exit(exit_code); });
        return;
    }
    exiting_ = true;
    engine_->quit(exit_code);
}

void Shell::post(std::function<void()> task) {
    std::weak_ptr<bool> alive = alive_;
    engine_->post([alive, task = std::move(task)] {
        if (alive.lock())
            task();
    });
}

void Shell::log(std::string_view line) const {
    if (context_.log) {
        context_.log(line);
        return;
    }
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

Result<void> Shell::create_window(WindowOptions options) {
    {
        std::scoped_lock lock(windows_mutex_);
        if (windows_.contains(options.label))
            return Error::message("a window labelled " + options.label + " already exists");
        windows_.emplace(options.label, WindowRecord{});
    }
    std::vector<UserScript> scripts;
    scripts.push_back(UserScript{bridge_isolated_script(invoke_key_), ScriptWorld::Bridge});
    scripts.push_back(UserScript{bridge_page_script(), ScriptWorld::Page});
    if (!options.init_script.empty())
        scripts.push_back(UserScript{options.init_script, ScriptWorld::Page});
    auto created = engine_->create_window(options, scripts);
    if (!created) {
        std::scoped_lock lock(windows_mutex_);
        windows_.erase(options.label);
    }
    return created;
}

bool Shell::has_window(std::string_view label) const {
    std::scoped_lock lock(windows_mutex_);
    return windows_.find(label) != windows_.end();
}

namespace {

Error window_not_found(std::string_view label) {
    return Error::message("window " + std::string(label) + " not found");
}

} // namespace

Result<void> Shell::navigate(std::string_view label, std::string_view url) {
    if (!has_window(label))
        return window_not_found(label);
    return engine_->navigate(label, url);
}

Result<void> Shell::load_html(std::string_view label, std::string_view html) {
    if (!has_window(label))
        return window_not_found(label);
    return engine_->load_html(label, html, blank_document_uri);
}

Result<void> Shell::set_engine_error_page(std::string_view label, EngineErrorPage page) {
    std::scoped_lock lock(windows_mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end())
        return window_not_found(label);
    it->second.error_page = page;
    return Ok{};
}

Result<void> Shell::add_load_failed_handler(std::string_view label, LoadFailedHandler handler) {
    std::scoped_lock lock(windows_mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end())
        return window_not_found(label);
    it->second.load_failed_handlers.push_back(std::move(handler));
    return Ok{};
}

Result<url::Url> Shell::current_url(std::string_view label) const {
    std::optional<std::string> uri;
    {
        std::scoped_lock lock(windows_mutex_);
        auto it = windows_.find(label);
        if (it == windows_.end())
            return Error::message("window not found");
        uri = it->second.committed_uri;
    }
    if (!uri)
        return Error::message("the window has no document yet");
    return url::parse(*uri);
}

Shell::Arrival Shell::arrival_of(std::string_view label) const {
    Arrival arrival;
    std::scoped_lock lock(windows_mutex_);
    if (auto it = windows_.find(label); it != windows_.end()) {
        arrival.committed = it->second.committed_uri;
        arrival.document = it->second.document;
    }
    return arrival;
}

// Longer calls (a paste, a download chunk) are read off the event loop; a keystroke is read here.
constexpr std::size_t read_in_place_below = 256 * 1024;

void Shell::handle_bridge_message(std::string_view label, std::string_view message) {
    std::vector<std::string> pieces;
    Arrival arrival;
    if (!message.empty() &&
        (message.front() == call_piece_mark || message.front() == call_last_piece_mark)) {
        // The caller is the document shown when the first piece came.
        auto [it, first] = calls_in_pieces_.try_emplace(std::string(label));
        Arrival now = arrival_of(label);
        // The rest of a call whose document went before it was whole never comes: its pieces
        // so far are dropped, and this piece begins the new document's call.
        if (first || it->second.arrival.document != now.document)
            it->second = CallInPieces{std::move(now), {}, 0};
        it->second.bytes += message.size() - 1;
        // Never more than the longest call a page may send, written as UTF-8.
        if (it->second.bytes > 3 * max_call_length) {
            log("bridge: refused a call of more than " + std::to_string(3 * max_call_length) +
                " bytes in pieces from window " + std::string(label));
            calls_in_pieces_.erase(it);
            return;
        }
        it->second.pieces.emplace_back(message.substr(1));
        if (message.front() == call_piece_mark)
            return;
        arrival = std::move(it->second.arrival);
        pieces = std::move(it->second.pieces);
        calls_in_pieces_.erase(it);
    } else {
        // The caller is the document shown when the call came, however long reading it takes.
        arrival = arrival_of(label);
    }
    auto found = calls_being_read_.find(label);
    const bool none_being_read = found == calls_being_read_.end() || found->second.count == 0;
    if (pieces.empty() && none_being_read && message.size() < read_in_place_below) {
        take_call(std::string(label), arrival, parse_page_call(message));
        return;
    }
    if (pieces.empty()) {
        // With the fast reader's padding, so that it reads the text where it stands.
        pieces.emplace_back().reserve(message.size() + fast_json_padding);
        pieces.back().append(message);
    }
    // Behind every call of this webview still being read, so that none overtakes another.
    auto& being_read =
        found != calls_being_read_.end() ? found->second : calls_being_read_[std::string(label)];
    if (!being_read.queue)
        being_read.queue = runtime::SerialQueue::create();
    ++being_read.count;
    reader_->read(*being_read.queue, std::string(label), std::move(arrival), std::move(pieces));
}

void Shell::take_call(const std::string& label, const Arrival& arrival,
                      std::variant<PageCall, MalformedCall> parsed) {
    if (auto it = calls_being_read_.find(label); it != calls_being_read_.end() && it->second.count)
        if (--it->second.count == 0 && !has_window(label))
            calls_being_read_.erase(it);
    // A call read off the loop whose document has gone meanwhile has no one to act for or answer.
    if (arrival_of(label).document != arrival.document)
        return;
    if (auto* malformed = std::get_if<MalformedCall>(&parsed)) {
        log("bridge: refused a " + malformed->text.substr(0, 60) + " from window " + label);
        if (malformed->error_id)
            deliver_reply(label, arrival.document, *malformed->error_id, malformed->text);
        return;
    }
    PageCall& call = std::get<PageCall>(parsed);
    const std::uint64_t document = arrival.document;
    auto caller =
        arrival.committed ? url::parse(*arrival.committed) : Result<url::Url>(Error::message(""));
    if (!caller) {
        deliver_reply(std::string(label), document, call.error_id,
                      "malformed call: no caller address");
        return;
    }

    Admission admission = admit_call(*context_.acl, invoke_key_, call, label, *caller);
    if (admission.outcome == AdmissionOutcome::Dropped) {
        log("bridge: dropped a call with a wrong invoke key from window " + std::string(label));
        return;
    }
    if (admission.outcome == AdmissionOutcome::Refused) {
        deliver_reply(std::string(label), document, call.error_id, admission.refusal);
        return;
    }

    CommandRequest request;
    request.command = call.command;
    request.args = std::move(call.args);
    request.window_label = std::string(label);
    request.caller = std::move(*caller);
    request.document = document;
    request.shell = this;
    request.responder =
        Responder(router_, std::string(label), call.callback_id, call.error_id, document);
    request.grants = std::move(admission.grants);
    // A command that throws ends alone: its call gets no answer and the shell goes on.
    try {
        if (admission.outcome == AdmissionOutcome::ToGroup) {
            route_group(admission.group, admission.bare_command, request);
            return;
        }
        if (!context_.invoke_handler || !context_.invoke_handler(request))
            request.responder.reject("Command " + call.command + " not found");
    } catch (const std::exception& error) {
        log("command " + call.command + " panicked: " + error.what());
    } catch (...) {
        log("command " + call.command + " panicked");
    }
}

void Shell::add_document_end_listener(std::function<void(std::string_view label)> listener) {
    document_end_listeners_.push_back(std::move(listener));
}

void Shell::document_ended(std::string_view label) {
    for (const auto& listener : document_end_listeners_)
        listener(label);
}

void Shell::route_group(const std::string& group, const std::string& bare,
                        CommandRequest& request) {
    auto it = groups_.find(group);
    if (it == groups_.end()) {
        request.responder.reject("plugin " + group + " not found");
        return;
    }
    if (!it->second->handle(bare, request))
        request.responder.reject("Command " + bare + " not found");
}

std::uint64_t Shell::document_of(std::string_view label) const {
    std::scoped_lock lock(windows_mutex_);
    auto it = windows_.find(label);
    return it == windows_.end() ? 0 : it->second.document;
}

std::string Shell::reply_script(std::uint32_t callback_id, const nlohmann::json& value) {
    return reply_text_script(callback_id, to_js_literal(value));
}

std::string Shell::reply_text_script(std::uint32_t callback_id, std::string_view json_text) {
    constexpr std::string_view head =
        "window.__TOVIK_INTERNALS__&&window.__TOVIK_INTERNALS__.runCallback(";
    const std::string id = std::to_string(callback_id);
    std::string script;
    script.reserve(head.size() + id.size() + json_text.size() + 3);
    script += head;
    script += id;
    script += ',';
    script += json_text;
    script += ");";
    return script;
}

void Shell::deliver_reply(const std::string& label, std::uint64_t document,
                          std::uint32_t callback_id, const nlohmann::json& value) {
    deliver_reply_script(label, document, reply_script(callback_id, value));
}

void Shell::deliver_reply_script(const std::string& label, std::uint64_t document,
                                 std::string script) {
    if (document != document_of(label))
        return;
    queue_script(label, std::move(script));
}

void Shell::queue_script(const std::string& label, std::string script,
                         std::function<void()> delivered) {
    auto& pending = pending_[label];
    if (pending.runs.empty() || pending.runs.back().is_call)
        // The first script of a run becomes the run itself; only later ones are copied onto it.
        pending.runs.push_back(PendingRun{false, std::move(script), {}});
    else
        pending.runs.back().script += script;
    if (delivered)
        pending.delivered.push_back(std::move(delivered));
    schedule_flush();
}

void Shell::queue_call_item(const std::string& label, nlohmann::json item,
                            std::function<void()> delivered) {
    auto& pending = pending_[label];
    if (pending.runs.empty() || !pending.runs.back().is_call)
        pending.runs.push_back(PendingRun{true, {}, nlohmann::json::object()});
    auto& items = pending.runs.back().items;
    items[std::to_string(items.size())] = std::move(item);
    if (delivered)
        pending.delivered.push_back(std::move(delivered));
    schedule_flush();
}

void Shell::schedule_flush() {
    if (flush_scheduled_)
        return;
    flush_scheduled_ = true;
    post([this] { flush_pending(); });
}

// One batch per webview per turn of the loop, however many answers and events came (output as a
// call, answers and other events as a script, in their order), and no more while earlier
// evaluations are still on their way (see max_evaluations_in_flight): the page runs
// evaluations in turn with its own work (a terminal widget parses in slices of a dozen
// milliseconds), so whatever comes meanwhile is better sent together.
void Shell::flush_pending() {
    flush_scheduled_ = false;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (auto entry = evaluations_.find(it->first);
            entry != evaluations_.end() && entry->second.count >= max_evaluations_in_flight) {
            ++it;
            continue;
        }
        std::string label = it->first;
        PendingBatch batch = std::move(it->second);
        it = pending_.erase(it);
        run_batch(label, std::move(batch));
    }
}

void Shell::run_batch(const std::string& label, PendingBatch batch) {
    if (!has_window(label)) {
        for (const auto& callback : batch.delivered)
            callback();
        return;
    }
    // All of the batch is counted before any of it goes: an engine may finish a run at once.
    auto& in_flight = evaluations_[label];
    if (in_flight.count == 0)
        in_flight.document = next_document_++;
    in_flight.count += static_cast<int>(batch.runs.size());
    const std::uint64_t document = in_flight.document;
    std::weak_ptr<bool> alive = alive_;
    auto finished_run = [this, alive, label, document] {
        if (!alive.lock())
            return;
        if (auto entry = evaluations_.find(label); entry != evaluations_.end() &&
                                                   entry->second.document == document &&
                                                   --entry->second.count == 0)
            evaluations_.erase(entry);
        // Whatever waited for this evaluation goes at the next turn, never from inside the
        // engine's callback (which may run inside evaluate_script).
        if (pending_.contains(label))
            schedule_flush();
    };
    for (std::size_t i = 0; i < batch.runs.size(); ++i) {
        PendingRun& run = batch.runs[i];
        std::function<void()> done = finished_run;
        if (i + 1 == batch.runs.size())
            // Runs finish in order: the last one done means the page has run the whole batch.
            done = [finished_run, callbacks = std::move(batch.delivered)] {
                for (const auto& callback : callbacks)
                    callback();
                finished_run();
            };
        if (run.is_call)
            engine_->call_function(label, deliver_events_body, {{"items", std::move(run.items)}},
                                   ScriptWorld::Page, std::move(done));
        else
            engine_->evaluate_script(label, run.script, ScriptWorld::Page, std::move(done));
    }
}

void Shell::emit(std::string_view event, nlohmann::json payload) {
    if (!on_main_thread()) {
        post([this, event = std::string(event), payload = std::move(payload)] {
            for (const auto& label : events_.labels_listening(event))
                emit_on_main(label, event, payload);
        });
        return;
    }
    for (const auto& label : events_.labels_listening(event))
        emit_on_main(label, std::string(event), payload);
}

void Shell::emit_ordered(std::string_view event, nlohmann::ordered_json payload) {
    if (!on_main_thread()) {
        post([this, event = std::string(event), payload = std::move(payload)]() mutable {
            emit_ordered(event, std::move(payload));
        });
        return;
    }
    for (const auto& label : events_.labels_listening(event)) {
        auto script = EventHub::script_for(events_.listeners_for(label, event), event, payload);
        if (!script.empty())
            queue_script(label, std::move(script));
    }
}

void Shell::emit_to(std::string_view label, std::string_view event, nlohmann::json payload,
                    std::function<void()> delivered) {
    if (!on_main_thread()) {
        post([this, label = std::string(label), event = std::string(event),
              payload = std::move(payload), delivered = std::move(delivered)]() mutable {
            emit_on_main(label, event, std::move(payload), std::move(delivered));
        });
        return;
    }
    emit_on_main(std::string(label), std::string(event), std::move(payload), std::move(delivered));
}

void Shell::emit_on_main(const std::string& label, const std::string& event, nlohmann::json payload,
                         std::function<void()> delivered) {
    const auto listeners = events_.listeners_for(label, event);
    if (listeners.empty()) {
        if (delivered)
            delivered();
        return;
    }
    // Terminal output is what fits: text and an id. Its megabytes then reach the page without
    // being written into a script and parsed back out of it.
    if (fits_function_arguments(payload))
        queue_call_item(label, EventHub::call_item_for(listeners, event, std::move(payload)),
                        std::move(delivered));
    else
        queue_script(label, EventHub::script_for(listeners, event, payload), std::move(delivered));
}

} // namespace tovik::shell
