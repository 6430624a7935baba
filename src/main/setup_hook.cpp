#include "main/setup_hook.h"

#include "main/boot_language.h"
#include "main/command_table.h"
#include "main/js_literal.h"
#include "main/offline_page.h"
#include "main/page_state.h"
#include "main/session_ending.h"
#include "main/splash_watchdog.h"
#include "page-scripts/desktop_bridge_script.h"
#include "shared_signin/signin_switch.h"
#include "signin/signout_watch.h"
#include "signin/startup_signin.h"
#include "window_shell/local_origin.h"
#include "window_shell/shell.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>

namespace tovik::app {

namespace {

[[noreturn]] void fatal(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    std::_Exit(101);
}

} // namespace

PageScripts page_scripts(const manifest::Edition& edition, std::string_view start_address,
                         std::string_view boot_language, std::string_view desktop_bridge_script) {
    PageScripts scripts;
    scripts.splash = "window.__TK_LANG=" + js_string_literal(boot_language) + ";" +
                     "window.__TK_NAMES={fa:" + js_string_literal(edition.title_persian) +
                     ",en:" + js_string_literal(edition.title_english) + "};";
    scripts.main = "window.__TK_PANEL_URL=" + js_string_literal(start_address) + ";\n" +
                   "window.__TK_BOOT_LANG=" + js_string_literal(boot_language) + ";\n" +
                   std::string(desktop_bridge_script);
    return scripts;
}

shell::WindowOptions splash_window_options(const LaunchConfig& config, std::string script) {
    shell::WindowOptions options;
    options.label = "splash";
    options.url = shell::local_url("splash.html");
    options.title = config.title;
    options.inner_size = {640, 400};
    options.resizable = false;
    options.decorations = false;
    options.always_on_top = true;
    options.skip_taskbar = true;
    options.centered = true;
    options.visible = true;
    options.background_rgba = std::array<std::uint8_t, 4>{0, 0, 0, 255};
    options.init_script = std::move(script);
    return options;
}

shell::WindowOptions main_window_options(const LaunchConfig& config, std::string script,
                                         const std::optional<std::string>& handoff_url) {
    shell::WindowOptions options;
    options.label = "main";
    if (config.edition.shows_embedded_page())
        options.url = shell::local_url("index.html");
    else
        options.url = handoff_url.value_or(config.start_address);
    options.title = config.title;
    options.inner_size = {1280, 800};
    options.min_inner_size = shell::LogicalSize{480, 360};
    options.visible = false; // the watchdog shows it once the page is ready
    options.maximized = true;
    options.clipboard_access = true; // the terminal pastes
    // A dropped file would replace the terminal page, with no way back to it.
    options.file_drop = false;
    options.init_script = std::move(script);
    return options;
}

shell::DownloadPolicy download_policy(std::string_view panel_url) {
    return [panel_url = std::string(panel_url)](std::string_view, const url::Url& committed) {
        return is_app_address(committed, panel_url);
    };
}

Result<void> shell_setup(shell::Shell& shell, LaunchConfig config) {
    const std::string panel_url(config.edition.panel_url);
    register_managed_states(shell.states(), panel_url);
    shell.set_download_policy(download_policy(panel_url));
    end_sessions_with_their_documents(shell);

    // Before the windows: its requests are synchronous, and the splash waits for them.
    std::optional<std::string> handoff_url = signin::start_shared_signin(config.start_address);

    std::string boot_language =
        read_boot_language(config.edition.product.identifier, config.edition.product.name);
    PageScripts scripts = page_scripts(config.edition, config.start_address, boot_language,
                                       ::tovik::page_scripts::desktop_bridge());

    // The main window first, hidden: its web process starts and its page loads ahead of the
    // splash's, which shows a few milliseconds later; the first prompt comes the sooner for it.
    TRY_VOID(
        shell.create_window(main_window_options(config, std::move(scripts.main), handoff_url)));
    // A splash that cannot open is not worth failing for: the watchdog still shows the main window.
    (void)shell.create_window(splash_window_options(config, std::move(scripts.splash)));

    // Byte for byte: an address typed as "HTTPS://..." gets no offline page.
    if (config.start_address.starts_with("http"))
        install_offline_page(shell, "main", app_title(config.edition), config.start_address);

    if (signin::shared_signin_enabled() &&
        !signin::install_signout_watch(shell, config.start_address, panel_url))
        fatal("failed to spawn thread");

    try {
        std::thread([&shell] {
            SteadyWatchdogClock clock;
            WatchdogActions actions;
            actions.log = [&shell](const std::string& line) { shell.log(line); };
            actions.swap_windows = [&shell] {
                shell.post([&shell] {
                    (void)shell.engine().show("main");
                    (void)shell.engine().focus("main");
                    if (shell.has_window("splash"))
                        (void)shell.engine().close("splash");
                });
            };
            splash_watchdog(clock, PAGE_READY, actions);
        }).detach();
    } catch (const std::exception&) {
        fatal("failed to spawn thread");
    }
    return Ok{};
}

} // namespace tovik::app
