/*
 * Builds a real shell, engine and session table and answers the commands that pages invoke. start
 * installs one invoke handler, which records tovik_app_ready reports and passes pty_ commands on
 * to handle. handle runs them under the calling window's label, and a session's events travel back
 * through WindowEvents to that same label. After a report the handler also checks the predicate
 * given to run_until and exits the shell once it holds. start has to return true before anything
 * else is called, because the rest dereferences shell_.
 */
#include "terminal_harness.h"

#include "shell_harness.h"

#include "manifest/editions.h"
#include "terminal/terminal_commands.h"
#include "window_shell/webkit_engine.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace tovik::testing {

namespace {

using nlohmann::json;

// Events of a session go to the webview that started it, through the shell's thread-safe
// emit_to.
class WindowEvents final : public terminal::SessionEvents {
  public:
    WindowEvents(shell::Shell& shell, std::string label)
        : shell_(shell), label_(std::move(label)) {}
    void emit(std::string_view event, json payload, std::function<void()> delivered) override {
        shell_.emit_to(label_, event, std::move(payload), std::move(delivered));
    }

  private:
    // Held by reference, so the shell has to outlive any session that can still emit.
    shell::Shell& shell_;
    std::string label_;
};

// An absent key and an explicit null both give nullopt, while a value of the wrong type makes get
// throw.
template <class T> std::optional<T> optional_arg(const json& args, const char* key) {
    if (!args.contains(key) || args[key].is_null())
        return std::nullopt;
    return args[key].get<T>();
}

// Success reaches the page as a promise resolved with null, failure as one rejected with the
// error's text.
void answer(shell::CommandRequest& request, const Result<void>& result) {
    if (result)
        request.responder.resolve(nullptr);
    else
        request.responder.reject(result.error().text());
}

} // namespace

bool TerminalHarness::start(std::map<std::string, std::string, std::less<>> pages) {
    if (!std::getenv("DISPLAY"))
        return false;
    auto engine = shell::WebKitGtkEngine::create();
    if (!engine)
        return false;
    auto acl = manifest::CommandAcl::build();
    EXPECT_TRUE(acl.ok());
    sessions_ = std::make_shared<terminal::PtySessions>();
    shell::ShellContext context;
    context.assets = std::make_shared<MemoryAssets>(std::move(pages));
    context.acl = std::make_shared<manifest::CommandAcl>(std::move(acl).value());
    context.log = [](std::string_view) {};
    context.invoke_handler = [this](shell::CommandRequest& request) {
        const auto* json_args = std::get_if<json>(&request.args);
        // Arguments that did not arrive as JSON become an empty object, so later lookups find
        // missing keys.
        const json args = json_args ? *json_args : json::object();
        if (request.command == "tovik_app_ready") {
            reports.push_back({request.window_label, args});
            request.responder.resolve(nullptr);
            // Runs before the predicate, so a step that the callback advances already counts for
            // this report.
            if (on_report)
                on_report(reports.back());
            // done_ is empty until run_until is called, hence the first test.
            if (done_ && done_())
                shell_->exit(0);
            return true;
        }
        if (!request.command.starts_with("pty_"))
            return false;
        // A pty_write without an id throws from at; the page then gets a rejection and the
        // exception does not leave the handler.
        try {
            handle(request, args);
        } catch (const json::exception& e) {
            request.responder.reject(e.what());
        }
        return true;
    };
    auto created = shell::Shell::create(std::move(context), std::move(engine).value());
    EXPECT_TRUE(created.ok());
    shell_ = std::move(created).value();
    return true;
}

void TerminalHarness::handle(shell::CommandRequest& request, const json& args) {
    if (auto refused = terminal::require_terminal_app(manifest::editions::terminal.panel_url)) {
        request.responder.reject(*refused);
        return;
    }
    const std::string& command = request.command;
    if (command == "pty_spawn") {
        terminal::SpawnRequest spawn{
            optional_arg<std::string>(args, "shell"), optional_arg<std::string>(args, "cwd"),
            optional_arg<std::uint16_t>(args, "cols"), optional_arg<std::uint16_t>(args, "rows")};
        // The calling window's label is used twice: as the caller given to pty_spawn and as the
        // address of the session's events.
        auto events = std::make_shared<WindowEvents>(*shell_, request.window_label);
        auto result =
            terminal::pty_spawn(*sessions_, request.window_label, std::move(events), spawn);
        if (result)
            request.responder.resolve(*result);
        else
            request.responder.reject(result.error().text());
    } else if (command == "pty_write") {
        answer(request, terminal::pty_write(*sessions_, request.window_label,
                                            args.at("id").get<std::uint32_t>(),
                                            args.at("data").get<std::string>()));
    } else if (command == "pty_resize") {
        answer(request, terminal::pty_resize(*sessions_, request.window_label,
                                             args.at("id").get<std::uint32_t>(),
                                             args.at("cols").get<std::uint16_t>(),
                                             args.at("rows").get<std::uint16_t>()));
    } else if (command == "pty_kill") {
        answer(request, terminal::pty_kill(*sessions_, request.window_label,
                                           args.at("id").get<std::uint32_t>()));
    } else if (command == "pty_shells") {
        request.responder.resolve(terminal::pty_shells());
    } else {
        request.responder.reject("Command " + command + " not found");
    }
}

bool TerminalHarness::run_until(std::function<bool()> done) {
    // Stored in the member so that the invoke handler can check it too.
    done_ = std::move(done);
    return run_shell_until(*shell_, done_);
}

} // namespace tovik::testing
