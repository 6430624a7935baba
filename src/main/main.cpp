// The application's entry: everything that must be settled before the window shell takes over,
// in this order, then the shell's event loop until the process ends. Each edition's program is
// this file built with TOVIK_PROGRAM_EDITION naming its record in manifest/editions.h.
#include "main/command_table.h"
#include "main/dispatcher.h"
#include "main/manifest_thread.h"
#include "main/setup_hook.h"
#include "main/startup.h"
#include "main/window_icons.h"
#include "manifest/editions.h"
#include "signin/console_modes.h"
#include "signin/signin_profile.h"
#include "window_shell/shell.h"
#include "window_shell/webkit_engine.h"

#include <glib.h>

#ifdef TOVIK_SIGNIN_TEST_BUILD
#include "signin/testing/test_profile.h"
#endif

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#ifndef TOVIK_PROGRAM_EDITION
#error "TOVIK_PROGRAM_EDITION must name the program's edition"
#endif

namespace {

constexpr const tovik::manifest::Edition& edition =
    tovik::manifest::editions::TOVIK_PROGRAM_EDITION;

int fatal(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return 101;
}

} // namespace

int main(int argc, char** argv) {
    using namespace tovik;
    std::vector<std::string> args(argv, argv + argc);

    // 1. The manifest, on a thread with a large stack, joined before anything else happens.
    auto built = app::build_manifest_on_large_stack(edition.product);
    if (!built)
        return fatal(built.error().text());
    auto manifest = std::make_shared<const manifest::ShellManifest>(std::move(built).value());

    // 2. The identity the desktop groups windows and icons by (the .desktop file's WM class).
    g_set_prgname(std::string(manifest->config.identifier).c_str());

#ifdef TOVIK_SIGNIN_TEST_BUILD
    // Only the test build: its test names the sign-in's origin, certificate and service.
    signin::testing::use_profile_from_environment();
#endif

    // 3. The console sign-in switches, before the environment is touched and before GTK.
    if (auto mode = signin::console_mode(args))
        return signin::run_console_mode(*mode, signin::signin_handle(signin::shared_dir()), stdout,
                                        stderr);

    // 4. Before GTK starts and before any other thread exists.
    if (!app::prepare_webkit_environment())
        return fatal("failed to set the WebKit environment");

    // 5, 6. The start address and the title.
    app::LaunchConfig config{app::app_title(edition),
                             app::choose_start_address(args, edition.panel_url), edition};

    // 7. The window shell.
    auto engine = shell::WebKitGtkEngine::create();
    if (!engine)
        return fatal("error while running tovik desktop shell: " + engine.error().text());
    auto dispatcher =
        std::make_shared<app::Dispatcher>(app::command_table(std::string(edition.panel_url)));
    shell::ShellContext context;
    context.assets = std::shared_ptr<const manifest::AssetSource>(manifest, &manifest->assets);
    context.acl = std::shared_ptr<const manifest::CommandAcl>(manifest, &manifest->acl);
    context.window_icons = app::window_icons();
    context.setup = [config](shell::Shell& shell) { return app::shell_setup(shell, config); };
    context.invoke_handler = [dispatcher](shell::CommandRequest& request) {
        return dispatcher->invoke(request);
    };
    auto shell = shell::Shell::create(std::move(context), std::move(engine).value());
    if (!shell)
        return fatal("error while running tovik desktop shell: " + shell.error().text());

    // 8. The event loop owns the thread from here.
    return (*shell)->run();
}
