/*
 * Serves test pages from memory to a real shell, answers their commands with small recording
 * handlers, and drives the main loop until a test's condition holds. `start` must succeed before
 * anything else uses the shell. Each `run_until` call then stores its condition, which is tested
 * both after a `tovik_app_ready` report and by a GLib timer, with a second timer bounding the
 * wait.
 */
#include "shell_harness.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace tovik::testing {

std::string page(std::string body) {
    return std::string("<!doctype html>") + page_prelude + body;
}

bool ShellHarness::start(std::map<std::string, std::string, std::less<>> pages,
                         shell::InvokeHandler handler) {
    if (!std::getenv("DISPLAY"))
        return false;
    auto engine = shell::WebKitGtkEngine::create();
    if (!engine)
        return false;
    auto acl = manifest::CommandAcl::build();
    EXPECT_TRUE(acl.ok());
    shell::ShellContext context;
    context.assets = std::make_shared<MemoryAssets>(std::move(pages));
    context.acl = std::make_shared<manifest::CommandAcl>(std::move(acl).value());
    // The callbacks capture `this`, so the harness must stay at the same address while the shell
    // lives.
    context.log = [this](std::string_view line) { log_lines.emplace_back(line); };
    // Test bodies under names the access table grants.
    context.invoke_handler = [this](shell::CommandRequest& request) {
        // Recorded before the name is looked at, so a command refused below is listed too.
        commands.push_back(request.command);
        const auto* json = std::get_if<nlohmann::json>(&request.args);
        nlohmann::json args = json ? *json : nlohmann::json();
        if (request.command == "fm_list") { // echo
            request.responder.resolve(args);
        } else if (request.command == "fm_open") { // fail with the given text
            request.responder.reject(args.value("text", ""));
        } else if (request.command == "pty_write") { // push events to the caller, in one turn
            // `{"payloads": [1, 2]}` emits two events, while `{"payload": 7}` is wrapped as `[7]`
            // and emits one. All are emitted before the call is resolved.
            const nlohmann::json payloads = args.contains("payloads")
                                                ? args["payloads"]
                                                : nlohmann::json::array({args["payload"]});
            for (const auto& payload : payloads)
                request.shell->emit_to(request.window_label, "test-event", payload,
                                       [this] { ++events_delivered; });
            request.responder.resolve(nullptr);
        } else if (request.command == "tovik_app_ready") { // the page reports
            reports.push_back(args);
            request.responder.resolve(nullptr);
            if (on_report)
                on_report(args);
            // Tested after the report is stored and `on_report` has run, so the condition can
            // depend on either.
            if (done_ && done_())
                shell_->exit(0);
        } else {
            return false;
        }
        return true;
    };
    // With a replacement handler `commands`, `reports` and `on_report` stay untouched, and
    // `run_until` relies on the poll alone.
    if (handler)
        context.invoke_handler = std::move(handler);
    auto created = shell::Shell::create(std::move(context), std::move(engine).value());
    EXPECT_TRUE(created.ok());
    shell_ = std::move(created).value();
    return true;
}

bool ShellHarness::run_until(std::function<bool()> done) {
    done_ = std::move(done);
    return run_shell_until(*shell_, done_);
}

bool run_shell_until(shell::Shell& shell, const std::function<bool()>& done) {
    // Both timers point at this stack object, so neither may outlive the function.
    struct Loop {
        shell::Shell& shell;
        const std::function<bool()>& done;
        bool expired = false;
    } loop{shell, done};
    guint guard_source = g_timeout_add_seconds(
        60,
        [](gpointer data) -> gboolean {
            auto* l = static_cast<Loop*>(data);
            l->expired = true;
            l->shell.exit(99);
            return G_SOURCE_REMOVE;
        },
        &loop);
    // Conditions that no report signals (a page that may not call) are polled.
    guint poll_source = g_timeout_add(
        50,
        [](gpointer data) -> gboolean {
            auto* l = static_cast<Loop*>(data);
            if (l->done && l->done())
                l->shell.exit(0);
            return G_SOURCE_CONTINUE;
        },
        &loop);
    shell.run();
    // An expired guard has already removed its own source, and GLib complains when an unknown id
    // is removed.
    if (!loop.expired)
        g_source_remove(guard_source);
    g_source_remove(poll_source);
    // True says only that the guard did not fire, whatever else ended the loop.
    return !loop.expired;
}

shell::WindowOptions test_window(std::string label, std::string url, shell::LogicalSize size) {
    shell::WindowOptions options;
    options.label = std::move(label);
    options.url = std::move(url);
    options.inner_size = size;
    return options;
}

} // namespace tovik::testing
