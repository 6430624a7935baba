// The limit for start-up and memory: the least a GTK and WebKitGTK program needs to show the
// terminal page. One window, one web view, the page served from the same compiled-in asset table
// on the same scheme, and the usual stack's page bridge (bench/page/peer_bridge.js, over a
// WebSocket to bench/peer/pty_server.mjs) in place of the application's shell core.
//
//   BENCH_PAGE_CONFIG='{...}' BENCH_WS=ws://127.0.0.1:PORT tovik-bench-minimal
#include "local_scheme.h"
#include "manifest/asset_table.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace {

const tovik::manifest::AssetTable& assets() {
    static const tovik::manifest::AssetTable table = tovik::manifest::AssetTable::embedded();
    return table;
}

std::string read_text_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const char* content_type(std::string_view key) {
    auto ends = [key](std::string_view tail) { return key.ends_with(tail); };
    if (ends(".html"))
        return "text/html";
    if (ends(".js"))
        return "text/javascript";
    if (ends(".css"))
        return "text/css";
    if (ends(".svg"))
        return "image/svg+xml";
    if (ends(".woff2"))
        return "font/woff2";
    if (ends(".png"))
        return "image/png";
    return "text/plain";
}

void serve(WebKitURISchemeRequest* request, gpointer) {
    std::string key = webkit_uri_scheme_request_get_path(request);
    std::optional<std::string> body;
    const char* limit_file = std::getenv("BENCH_LIMIT_FILE");
    if (key == "/bench/output.txt" && limit_file)
        body = read_text_file(limit_file);
    else
        body = assets().get(key);
    if (!body) {
        tovik::bench::finish_not_found(request);
        return;
    }
    tovik::bench::finish_with_text(request, std::move(*body), content_type(key));
}

void add_script(WebKitUserContentManager* manager, const std::string& source) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

} // namespace

int main(int argc, char** argv) {
    // The environment the application gives WebKit, so that both render the same way.
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    gtk_init(&argc, &argv);

    WebKitWebContext* context = tovik::bench::register_local_scheme(serve);

    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    const char* config = std::getenv("BENCH_PAGE_CONFIG");
    const char* ws = std::getenv("BENCH_WS");
    add_script(manager, std::string("window.__BENCH=") + (config ? config : "{}") +
                            ";window.__BENCH_WS=\"" + (ws ? ws : "") + "\";");
    add_script(manager, read_text_file(TOVIK_SOURCE_DIR "/bench/page/peer_bridge.js"));
    add_script(manager, read_text_file(TOVIK_SOURCE_DIR "/bench/page/bench_hook.js"));

    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", manager, nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    gtk_window_maximize(GTK_WINDOW(window));
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "tovik://localhost/index.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
