// How terminal output could reach the page: ways of handing the same bytes to the terminal
// widget in one page, alternated round by round, the first round left out as a warm-up.
//   limit     the page writes the text from memory in pieces of 64 KiB (the widget's own limit);
//   limit256  the same in pieces of 256 KiB;
//   limitBig  the same in pieces of 1 MiB;
//   call      the native side hands 64 KiB of text per function call, at most 32 calls on their
//             way, as the shell core does with "pty-data";
//   stream    the page reads a response of the application's scheme with fetch and a
//             ReadableStream, fed by a pipe that a thread writes in 16 KiB pieces as the pseudo
//             terminal would, and writes each chunk's bytes, which the widget decodes itself.
// Prints each way's milliseconds per round as JSON; progress lines go to stderr.
//
//   tovik-bench-output-transport FILE [ROUNDS]   (FILE: well-formed UTF-8)
#include "local_scheme.h"
#include "manifest/asset_table.h"

#include <gio/gunixinputstream.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::size_t piece_bytes = 65536;
constexpr int most_calls_in_flight = 32;

std::string input_text;
int rounds = 5;
WebKitWebView* view = nullptr;

const char* page_html = R"(<!doctype html>
<html><head><meta charset="utf-8">
<link rel="stylesheet" href="vendor/xterm/xterm.css">
<script src="vendor/xterm/xterm.js"></script>
</head><body style="margin:0;background:#000"><div id="t"></div><script>
const term = new Terminal({ cols: 156, rows: 47, scrollback: 1000 });
term.open(document.getElementById("t"));
const PIECE = 65536;
const post = (m) => webkit.messageHandlers.spike.postMessage(m);
let text = "";
function written() { return new Promise((resolve) => term.write("", resolve)); }
// The text from memory, in pieces of `size` UTF-16 units.
function inPieces(size) {
  return async () => {
    const t0 = performance.now();
    for (let i = 0; i < text.length; i += size) term.write(text.slice(i, i + size));
    await written();
    return performance.now() - t0;
  };
}
let callDone = null;
window.__spikeData = (data, last) => {
  term.write(data);
  if (last) written().then(() => callDone());
};
async function call() {
  const t0 = performance.now();
  const done = new Promise((resolve) => (callDone = resolve));
  post("call");
  await done;
  return performance.now() - t0;
}
async function stream() {
  const t0 = performance.now();
  const response = await fetch("tovik://localhost/spike/stream");
  const reader = response.body.getReader();
  let chunks = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    chunks++;
    window.__bytes = (window.__bytes || 0) + value.length;
    term.write(value);
  }
  await written();
  window.__chunks = chunks;
  return performance.now() - t0;
}
async function run() {
  text = await (await fetch("tovik://localhost/spike/input")).text();
  const ways = { limit: inPieces(PIECE), limit256: inPieces(1 << 18), limitBig: inPieces(1 << 20), call, stream };
  const names = Object.keys(ways);
  const results = { chunks: 0 };
  for (const name of names) results[name] = [];
  for (let round = 0; round < __ROUNDS + 1; round++) {
    for (let k = 0; k < names.length; k++) {
      const name = names[(round + k) % names.length];
      term.reset();
      await written();
      await new Promise((r) => setTimeout(r, 200));
      post("log:" + name + " round " + round);
      const ms = await ways[name]();
      const buf = term.buffer.active;
      let tail = "";
      for (let y = Math.max(0, buf.length - 3); y < buf.length; y++) tail += buf.getLine(y).translateToString(true) + "|";
      post("log:" + name + " " + ms + " chunks " + window.__chunks + " bytes " + window.__bytes + " lines " + buf.length + " tail " + tail);
      window.__bytes = 0;
      if (round > 0) results[name].push(ms); // the first round warms up
    }
  }
  results.chunks = window.__chunks;
  post("result:" + JSON.stringify(results));
}
window.onerror = (m) => post("log:error " + m);
run().catch((e) => post("log:failed " + e));
</script></body></html>)";

const tovik::manifest::AssetTable& assets() {
    static const tovik::manifest::AssetTable table = tovik::manifest::AssetTable::embedded();
    return table;
}

void serve(WebKitURISchemeRequest* request, gpointer) {
    const std::string key = webkit_uri_scheme_request_get_path(request);
    if (key == "/spike.html") {
        std::string html = page_html;
        html.replace(html.find("__ROUNDS"), 8, std::to_string(rounds));
        tovik::bench::finish_with_text(request, std::move(html), "text/html");
        return;
    }
    if (key == "/spike/input") {
        tovik::bench::finish_with_text(request, input_text, "text/plain; charset=utf-8");
        return;
    }
    if (key == "/spike/stream") {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            std::abort();
        std::thread([fd = fds[1]] {
            for (std::size_t at = 0; at < input_text.size();) {
                const std::size_t n = std::min<std::size_t>(16384, input_text.size() - at);
                const ssize_t wrote = ::write(fd, input_text.data() + at, n);
                if (wrote <= 0)
                    break;
                at += static_cast<std::size_t>(wrote);
            }
            ::close(fd);
        }).detach();
        GInputStream* stream = g_unix_input_stream_new(fds[0], TRUE);
        webkit_uri_scheme_request_finish(request, stream, -1, "application/octet-stream");
        g_object_unref(stream);
        return;
    }
    if (auto body = assets().get(key)) {
        tovik::bench::finish_with_text(request, std::move(*body),
                                       key.ends_with(".css") ? "text/css" : "text/javascript");
        return;
    }
    tovik::bench::finish_not_found(request);
}

// The call way: pieces go while fewer than most_calls_in_flight are on their way.
struct CallFeed {
    std::size_t at = 0;
    int in_flight = 0;
};
CallFeed feed;

void send_pieces();

void piece_done(GObject* object, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(object), result, &error))
        g_object_unref(value);
    if (error) {
        std::fprintf(stderr, "call: %s\n", error->message);
        g_error_free(error);
    }
    --feed.in_flight;
    send_pieces();
}

void send_pieces() {
    while (feed.in_flight < most_calls_in_flight && feed.at < input_text.size()) {
        // Pieces end on a character's first byte, as the session reader's do.
        std::size_t end = std::min(input_text.size(), feed.at + piece_bytes);
        while (end < input_text.size() &&
               (static_cast<unsigned char>(input_text[end]) & 0xC0) == 0x80)
            ++end;
        const std::string piece = input_text.substr(feed.at, end - feed.at);
        feed.at = end;
        GVariantDict arguments;
        g_variant_dict_init(&arguments, nullptr);
        g_variant_dict_insert(&arguments, "data", "s", piece.c_str());
        g_variant_dict_insert(&arguments, "last", "i", feed.at >= input_text.size() ? 1 : 0);
        ++feed.in_flight;
        webkit_web_view_call_async_javascript_function(view, "window.__spikeData(data, last)", -1,
                                                       g_variant_dict_end(&arguments), nullptr,
                                                       nullptr, nullptr, piece_done, nullptr);
    }
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer) {
    JSCValue* value = webkit_javascript_result_get_js_value(message);
    char* text = jsc_value_to_string(value);
    const std::string said = text;
    g_free(text);
    if (said == "call") {
        feed = {};
        send_pieces();
        return;
    }
    if (said.starts_with("log:")) {
        std::fprintf(stderr, "%s\n", said.c_str());
        return;
    }
    std::printf("%s\n", said.substr(7).c_str());
    std::fflush(stdout);
    gtk_main_quit();
}

} // namespace

int main(int argc, char** argv) {
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    gtk_init(&argc, &argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [ROUNDS]\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    input_text = text.str();
    if (argc > 2)
        rounds = std::max(1, std::atoi(argv[2]));

    WebKitWebContext* context = tovik::bench::register_local_scheme(serve);
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    g_signal_connect(manager, "script-message-received::spike", G_CALLBACK(on_message), nullptr);
    webkit_user_content_manager_register_script_message_handler(manager, "spike");
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                        "user-content-manager", manager, nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1400, 900);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    webkit_web_view_load_uri(view, "tovik://localhost/spike.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
