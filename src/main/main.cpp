// The application's entry: build the manifest, give the process its identity, and hand the
// thread to the window shell's event loop.
#include "manifest/shell_manifest.h"
#include "window_shell/local_origin.h"
#include "window_shell/shell.h"
#include "window_shell/webkit_engine.h"

#include <glib.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

int fatal(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return 101;
}

} // namespace

int main() {
    using namespace tovik;
    auto manifest = manifest::build_shell_manifest(manifest::AssetTable::embedded());
    if (!manifest)
        return fatal("the generated application context failed during its creation: " +
                     manifest.error().text());
    auto shared = std::make_shared<const manifest::ShellManifest>(std::move(manifest).value());
    g_set_prgname(std::string(shared->config.identifier).c_str());

    auto engine = shell::WebKitGtkEngine::create();
    if (!engine)
        return fatal("error while running tovik desktop shell: " + engine.error().text());

    shell::ShellContext context;
    context.assets = std::shared_ptr<const manifest::AssetSource>(shared, &shared->assets);
    context.acl = std::shared_ptr<const manifest::CommandAcl>(shared, &shared->acl);
    context.default_icon = shell::ImageRgba{shared->window_icon.rgba, shared->window_icon.width,
                                            shared->window_icon.height};
    context.setup = [](shell::Shell& shell) -> Result<void> {
        shell::WindowOptions main_window;
        main_window.label = "main";
        main_window.url = shell::local_url("index.html");
        main_window.title = "Terminal";
        main_window.inner_size = {1280, 800};
        main_window.min_inner_size = shell::LogicalSize{480, 360};
        return shell.create_window(main_window);
    };
    auto shell = shell::Shell::create(std::move(context), std::move(engine).value());
    if (!shell)
        return fatal("error while running tovik desktop shell: " + shell.error().text());
    return (*shell)->run();
}
