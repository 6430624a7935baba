#include "main/window_commands.h"

#include "main/executable_path.h"
#include "main/shell_poster.h"
#include "main/window_rules.h"
#include "platform/process/spawn.h"
#include "platform/runtime/run_on_main_sync.h"

#include <future>

namespace tovik {

namespace {

using window_rules::WindowOp;

// Waits for `work` on the main loop. A shell that goes away before it ran drops it unrun.
template <class Work> Result<void> on_main_loop(shell::Shell& shell, Work work) {
    ShellPoster poster(shell);
    try {
        return runtime::run_on_main_sync(poster, std::move(work));
    } catch (const std::future_error&) {
        return Error::message("the application is closing");
    }
}

Result<void> apply_window_op(shell::Engine& engine, std::string_view label, WindowOp op,
                             shell::LogicalSize size) {
    switch (op) {
    case WindowOp::Size:
        // A fullscreen or maximized window would not take the size.
        (void)engine.set_fullscreen(label, false);
        (void)engine.unmaximize(label);
        TRY_VOID(engine.set_size(label, size));
        (void)engine.center(label);
        return Ok{};
    case WindowOp::Close:
        return engine.close(label);
    case WindowOp::Front:
        (void)engine.show(label);
        return engine.focus(label);
    case WindowOp::OnTop:
        return engine.set_always_on_top(label, true);
    case WindowOp::NotOnTop:
        return engine.set_always_on_top(label, false);
    case WindowOp::Framed:
        return engine.set_decorations(label, true);
    case WindowOp::Frameless:
        return engine.set_decorations(label, false);
    case WindowOp::Maximize:
        return engine.maximize(label);
    case WindowOp::Minimize:
        return engine.minimize(label);
    case WindowOp::Fullscreen:
        return engine.set_fullscreen(label, true);
    }
    return Ok{};
}

} // namespace

Result<void> tovik_window_ctl(shell::Shell& shell, std::string_view window_label,
                              std::string_view op, std::optional<double> width,
                              std::optional<double> height) {
    auto parsed = window_rules::parse_window_op(op);
    if (!parsed)
        return Error::message("tovik_window_ctl: unknown op");
    shell::LogicalSize size = window_rules::window_ctl_size(width, height);
    return on_main_loop(shell, [&shell, label = std::string(window_label), op = *parsed, size] {
        return apply_window_op(shell.engine(), label, op, size);
    });
}

Result<void> open_or_front_window(shell::Shell& shell, shell::WindowOptions options) {
    // Looking up and creating in one turn of the loop: no other creation can come between.
    return on_main_loop(shell, [&shell, options = std::move(options)]() -> Result<void> {
        if (shell.has_window(options.label)) {
            (void)shell.engine().show(options.label);
            (void)shell.engine().focus(options.label);
            return Ok{};
        }
        TRY_VOID(shell.create_window(options));
        (void)shell.engine().focus(options.label);
        return Ok{};
    });
}

Result<void> tovik_open_window(shell::Shell& shell, std::string_view panel_url,
                               std::string_view desktop_bridge_script, std::string url,
                               std::optional<double> width, std::optional<double> height,
                               std::optional<std::string> label, std::optional<std::string> title) {
    window_rules::ChildWindowRequest request{std::move(url), width, height, std::move(label),
                                             std::move(title)};
    TRY_ASSIGN(shell::WindowOptions options,
               window_rules::child_window_options(request, panel_url, desktop_bridge_script));
    return open_or_front_window(shell, std::move(options));
}

Result<void> start_app_instance(std::string_view url, std::string_view panel_url,
                                const std::function<Result<std::string>()>& executable) {
    TRY_ASSIGN(url::Url address, window_rules::check_panel_address(
                                     url, panel_url, window_rules::open_app_window_texts));
    TRY_ASSIGN(std::string program, executable());
    process::SpawnOptions options;
    options.program = std::move(program);
    options.args = {address.href()};
    options.stdin_mode = process::StdinMode::Inherit;
    options.output = process::OutputMode::Inherit;
    TRY_ASSIGN(process::ChildProcess child, process::spawn(options));
    // The new instance lives on by itself; the reaper collects it when it ends.
    child.detach();
    return Ok{};
}

Result<void> tovik_open_app_window(std::string_view url, std::string_view panel_url) {
    return start_app_instance(url, panel_url, current_executable_path);
}

} // namespace tovik
