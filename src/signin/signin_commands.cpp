/*
 * Appends the sign-in commands to the dispatcher's table as handlers that do their cheap checks
 * first. The state is read in place, while minting, sharing and forgetting go to the blocking
 * pool. Handlers that take a window refuse a page that app::is_own_page rejects for the panel
 * address captured at registration. With the shared sign-in off, no handler starts a job or reads
 * the vault, though forgetting "here" still clears the window. A job's Outcome becomes either the
 * JSON value or the error word that the page receives.
 */
#include "signin/signin_commands.h"

#include "main/page_state.h"
#include "shared_signin/signin_switch.h"
#include "signin/signin_jobs.h"
#include "signin/signin_log.h"
#include "signin/signin_profile.h"
#include "signin/signout_watch.h"
#include "window_shell/shell.h"

#include <exception>

namespace tovik::signin {

namespace {

using app::Answer;
using app::ArgDescriptor;
using app::ArgKind;
using app::CommandContext;
using app::DecodedArgs;
using app::RunMode;
using nlohmann::json;

const ArgDescriptor window{ArgKind::Window, ""};

// Both booleans are successes: a forget that found no record answers false, not an error.
Result<json> answer_of(const Outcome<bool, SigninError>& outcome) {
    if (!outcome)
        return Error::message(outcome.error().word());
    return json(outcome.value());
}

// The blocking job on the pool. A job that ends abnormally answers "worker" rather than leaving
// the page's call without an answer.
template <typename Job> Answer on_blocking_pool(Job job) {
    // The job may run after the handler has returned, so it must capture what it needs by value; a
    // reference to a handler's local would dangle. The lambda is mutable so that a job with a
    // non-const call operator can be called.
    return Answer::after_blocking([job = std::move(job)]() mutable -> Result<json> {
        try {
            return answer_of(job());
        } catch (const std::exception&) {
            return Error::message("worker");
        }
    });
}

Error not_own_page() {
    return Error::message("no");
}

// Forgets the calling window's sign-in here too, as a sign-out elsewhere does, but towards the
// compiled-in start address.
void reset_window(shell::Shell* shell, std::string label, const std::string& panel_url) {
    // Without a shell there is no window to clear, and the command still gives its answer. The
    // panel address is passed twice: once as the page to open after clearing, once to tell which
    // edition is running.
    if (shell != nullptr)
        reset_signed_out_window(*shell, std::move(label), panel_url, panel_url);
}

void add_state(std::vector<app::Command>& table, const std::string& panel_url) {
    table.push_back({"tovik_signin_state",
                     {window},
                     RunMode::InPlace,
                     [panel_url](CommandContext& context, const DecodedArgs&) -> Answer {
                         if (!app::is_own_page(context, panel_url))
                             return not_own_page();
                         bool signed_in = false;
                         if (shared_signin_enabled()) {
                             // A vault that cannot be read counts as signed out, just like one
                             // without a record, so the page gets false here rather than an error.
                             auto record = load_shared_record(signin_profile().vault);
                             signed_in = record && record->has_value();
                         }
                         return json{{"signed_in", signed_in}};
                     }});
}

void add_publishers(std::vector<app::Command>& table, const std::string& panel_url) {
    using Task = Outcome<bool, SigninError> (*)(const SharedSignin&, const std::string&);
    // One body serves both commands, since mint_task and adopt_task share a signature: a handle
    // and the page's text.
    auto publisher = [panel_url](Task task) {
        return [panel_url, task](CommandContext& context, const DecodedArgs& args) -> Answer {
            if (!app::is_own_page(context, panel_url))
                return not_own_page();
            if (!shared_signin_enabled())
                return json(false);
            // Index 1 is the text, because the window descriptor takes index 0. The handle is made
            // inside the job and lives until the task returns.
            return on_blocking_pool([task, dir = shared_dir(), text = args.get<std::string>(1)] {
                return task(signin_handle(dir), text);
            });
        };
    };
    table.push_back({"tovik_signin_mint",
                     {window, ArgDescriptor{ArgKind::Text, "access"}},
                     RunMode::BlockingTask,
                     publisher(mint_task)});
    table.push_back({"tovik_signin_share",
                     {window, ArgDescriptor{ArgKind::Text, "ticket"}},
                     RunMode::BlockingTask,
                     publisher(adopt_task)});
}

void add_forget(std::vector<app::Command>& table, const std::string& panel_url) {
    // Resets no window itself: that is left to the sign-out watch, which acts on a newer stamp in
    // the marker.
    table.push_back({"tovik_signin_forget",
                     {},
                     RunMode::BlockingTask,
                     [](CommandContext&, const DecodedArgs&) -> Answer {
                         if (!shared_signin_enabled())
                             return json(false);
                         return on_blocking_pool(
                             [dir = shared_dir()] { return forget_task(signin_handle(dir)); });
                     }});
    table.push_back({"tovik_signin_forget_here",
                     {window},
                     RunMode::BlockingTask,
                     [panel_url](CommandContext& context, const DecodedArgs&) -> Answer {
                         if (!app::is_own_page(context, panel_url))
                             return not_own_page();
                         // The order matters. A failed forget returns first and leaves the
                         // window's data alone; otherwise the stamp is recorded before the reset
                         // is asked for. If the marker moved from 500 to 700, recording 700 makes
                         // a later take_newer_signout(700) false, so the window is not reset
                         // twice.
                         auto then_reset = [shell = context.shell, label = context.window_label,
                                            panel_url](Result<json> forgotten) -> Answer {
                             if (!forgotten)
                                 return std::move(forgotten).error();
                             // This process's own sign-out, so its own watcher must not act on it
                             // again.
                             last_signed_out_at().exchange(read_signed_out_at(shared_dir()));
                             signin_log("forget: this app clears its cookies now");
                             reset_window(shell, label, panel_url);
                             return std::move(forgotten).value();
                         };
                         // The forget is skipped, but the window is still cleared and the page
                         // gets false.
                         if (!shared_signin_enabled())
                             return then_reset(json(false));
                         // Written out instead of using on_blocking_pool, because this call also
                         // needs the continuation. An exception reaches then_reset as the "worker"
                         // error and is passed on without a reset.
                         return Answer::after_blocking(
                             [dir = shared_dir()]() -> Result<json> {
                                 try {
                                     return answer_of(forget_task(signin_handle(dir)));
                                 } catch (const std::exception&) {
                                     return Error::message("worker");
                                 }
                             },
                             std::move(then_reset));
                     }});
}

} // namespace

// The handlers keep their own copies of panel_url, so the caller's string need not outlive this
// call.
void add_signin_commands(std::vector<app::Command>& table, const std::string& panel_url) {
    add_state(table, panel_url);
    add_publishers(table, panel_url);
    add_forget(table, panel_url);
}

} // namespace tovik::signin
