/*
 * Runs the shell's windows on GTK and WebKitGTK. One record per label ties a toplevel, its webview
 * and its script channel together, and the record's address is the data of their signals. Calls
 * from the shell look the record up by label and act on the widgets; signals go the other way,
 * through current_host. Scheme requests and downloads arrive on the process-wide default web
 * context, so their handlers are connected once and find the host or window for themselves. create
 * has to come first, as it opens the display, and post brings a task into the loop.
 */
#include "window_shell/webkit_engine.h"

#include "platform/locale/ui_language.h"
#include "window_shell/bridge_scripts.h"
#include "window_shell/load_error_table.h"
#include "window_shell/local_origin.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <utility>

namespace tovik::shell {

namespace {

// The scheme handler is registered once per process with the default context; it serves
// whichever engine is current (tests create several, one after another).
WebKitGtkEngine* current_engine = nullptr;
// Receives what the callbacks report. create_window and run set it from host_, and the destructor
// clears it. While it is null, scheme requests end as not found, bridge messages are dropped,
// downloads are refused and a failed load keeps the engine's error page.
EngineHost* current_host = nullptr;

Error no_window(std::string_view label) {
    return Error::message("window " + std::string(label) + " not found");
}

// Answers a page's request for an application-local address. The address is checked as a whole,
// but the host is asked by path alone, so nothing of another host name under the same scheme may
// pass the check.
void serve_scheme_request(WebKitURISchemeRequest* request, gpointer) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    std::string expected_prefix = std::string(local_scheme) + "://" + std::string(local_host) + "/";
    std::string_view address = uri ? uri : "";
    if (!current_host || !(address.starts_with(expected_prefix) ||
                           address == expected_prefix.substr(0, expected_prefix.size() - 1))) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    LocalResponse response = current_host->serve_local(path ? path : "/");
    // The stream is read after this function has returned, so the body moves to the heap and the
    // GBytes owns it. Its free function deletes the string when the last reference goes.
    auto* body = new std::string(std::move(response.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
        body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* reply =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_content_type(reply, response.content_type.c_str());
    // What reaches serve_local is answered with status 200; an address refused above ends as a
    // load error instead of an HTTP status.
    webkit_uri_scheme_response_set_status(reply, 200, "OK");
    webkit_uri_scheme_request_finish_with_response(request, reply);
    // These drop only our own references: the reply holds the stream and the stream holds the
    // bytes for as long as the engine still reads.
    g_object_unref(reply);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// The size a maximized window will have: the work area of the primary monitor.
std::optional<LogicalSize> work_area_size(GtkWidget* widget) {
    GdkDisplay* display = gtk_widget_get_display(widget);
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    // A display need not name a primary monitor, so the first one stands in. With no monitor at
    // all the caller gets nullopt and keeps the size it had.
    if (!monitor)
        monitor = gdk_display_get_monitor(display, 0);
    if (!monitor)
        return std::nullopt;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    return LogicalSize{static_cast<double>(area.width), static_cast<double>(area.height)};
}

// The default context outlives any one engine, so the flag is static and a second engine finds the
// scheme in place. Secure makes the pages a secure context, and CORS-enabled lets requests to the
// scheme take part in cross-origin checks.
void register_local_scheme_once() {
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    WebKitWebContext* context = webkit_web_context_get_default();
    std::string scheme(local_scheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_scheme_request, nullptr,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

// Pages see the user's UI language, read from the same locale text as the window title, as
// their browser language; WebKitGTK would otherwise take it from elsewhere, and a page could
// speak another language than its own window's title.
void use_ui_language_for_pages() {
    const std::string tag = locale::ui_language_tag();
    // The list has to end with a null pointer. It points into tag, which therefore has to stay
    // alive until the call returns.
    const gchar* languages[] = {tag.c_str(), nullptr};
    webkit_web_context_set_preferred_languages(webkit_web_context_get_default(), languages);
}

} // namespace

// What belongs to one label. Signals carry the record's raw address, so it sits behind a
// unique_ptr in windows_ and must not be freed while its widgets can still emit. When the toplevel
// is destroyed the record stays in the map with its pointers nulled, until the label is used again
// or the engine ends.
struct WebKitGtkEngine::Window {
    WebKitGtkEngine* engine = nullptr;
    std::string label;
    // Null once the toplevel was destroyed, which is how find tells a closed window from an open
    // one.
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    // A reference of our own, given back when the window is destroyed or with the engine.
    WebKitUserContentManager* content = nullptr;
    // A window created hidden keeps its view here, mapped off screen, until first shown: an
    // unmapped view gets no size and runs no animation frames, so its page would neither lay out
    // nor report that it is ready.
    GtkWidget* staging = nullptr;
    // A size asked for that the window system has not confirmed yet.
    std::optional<LogicalSize> pending_size;
    std::function<void()> on_focus_in;
};

namespace {

using Window = WebKitGtkEngine::Window;

// The label comes from the record the signal was connected with, not from the message, so a page
// cannot name another window as the sender. A value that is not a string is dropped without an
// answer.
void on_bridge_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* window = static_cast<Window*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!current_host || !jsc_value_is_string(value))
        return;
    // The text is a new allocation, freed after the host has returned; the host must copy what it
    // wants to keep.
    char* text = jsc_value_to_string(value);
    current_host->on_bridge_message(window->label, text ? text : "");
    g_free(text);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* window = static_cast<Window*>(data);
    // Only the commit is passed on. While a load is merely under way, the view can already report
    // the new address although the old document is still showing.
    if (event == WEBKIT_LOAD_COMMITTED) {
        const char* uri = webkit_web_view_get_uri(view);
        if (current_host)
            current_host->on_load_committed(window->label, uri ? uri : "");
    }
}

// Whatever size the event carries, it ends the wait for a resize: from here on the toolkit's own
// size is current again and center may use it. FALSE lets the window handle the event as usual.
gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
    static_cast<Window*>(data)->pending_size.reset();
    return FALSE;
}

// Returning TRUE keeps the engine from loading its own error page over the document.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error,
                        gpointer data) {
    auto* window = static_cast<Window*>(data);
    if (!current_host)
        return FALSE;
    LoadFailure failure;
    failure.uri = failing_uri ? failing_uri : "";
    // Without an error from the engine the status stays Unknown, the default of the field.
    if (error)
        failure.status = web_error_status_for(error->domain, error->code);
    return current_host->on_load_failed(window->label, failure) == EngineErrorPage::Suppressed;
}

// The window record a webview belongs to, kept on the view for the download signals, which
// name only the view.
constexpr char window_of_view_key[] = "tovik-window";

// Gives null for a download without a view and for a view whose window is gone, since
// on_window_destroy and the destructor clear the key before the record can be freed.
Window* window_of_view(WebKitWebView* view) {
    return view ? static_cast<Window*>(g_object_get_data(G_OBJECT(view), window_of_view_key))
                : nullptr;
}

// A download waiting for the user's answer in its save dialog.
struct PendingSave {
    WebKitDownload* download = nullptr; // a reference of our own
    bool destination_set = false;
};

void on_save_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* pending = static_cast<PendingSave*>(data);
    if (response == GTK_RESPONSE_ACCEPT) {
        // Can be null even after an accept; the destination then stays unset and the destroy
        // handler cancels the download.
        gchar* uri = gtk_file_chooser_get_uri(GTK_FILE_CHOOSER(dialog));
        if (uri) {
            // The dialog has already asked whether to replace an existing file.
            webkit_download_set_allow_overwrite(pending->download, TRUE);
            webkit_download_set_destination(pending->download, uri);
            pending->destination_set = true;
            g_free(uri);
        }
    }
    // Emits "destroy", which runs on_save_dialog_destroyed and frees pending, so nothing may use
    // pending after this line.
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

// However the dialog ends (an answer, or its window closing under it), a download without a
// destination is cancelled: it would otherwise wait for ever.
void on_save_dialog_destroyed(GtkWidget* dialog, gpointer data) {
    std::unique_ptr<PendingSave> pending(static_cast<PendingSave*>(data));
    // Both handlers of the dialog carry this data. Cutting them here keeps a late response or a
    // repeated destroy from reaching the freed record.
    g_signal_handlers_disconnect_by_data(dialog, data);
    if (!pending->destination_set)
        webkit_download_cancel(pending->download);
    g_object_unref(pending->download);
}

// Answered later: the download waits until the dialog sets its destination or cancels it.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer) {
    Window* window = window_of_view(webkit_download_get_web_view(download));
    // The window may have closed between the start of the download and this question. TRUE tells
    // the engine that the matter is handled, here by the cancel.
    if (!window || !window->window) {
        webkit_download_cancel(download);
        return TRUE;
    }
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        "Save File", GTK_WINDOW(window->window), GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
        GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (suggested_name && *suggested_name)
        gtk_file_chooser_set_current_name(chooser, suggested_name);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // Closing the window takes the dialog along, and the dialog's destroy handler then cancels the
    // download.
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    // The reference keeps the download alive while the user thinks; on_save_dialog_destroyed gives
    // it back.
    auto* pending = new PendingSave{WEBKIT_DOWNLOAD(g_object_ref(download))};
    g_signal_connect(dialog, "response", G_CALLBACK(on_save_response), pending);
    g_signal_connect(dialog, "destroy", G_CALLBACK(on_save_dialog_destroyed), pending);
    gtk_widget_show(dialog);
    return TRUE;
}

// Refused downloads are cancelled here; should one still come to its destination, it gets none.
gboolean on_refused_destination(WebKitDownload* download, gchar*, gpointer) {
    webkit_download_cancel(download);
    return TRUE;
}

// Every download of the process, whichever view started it: the engine's default would save
// it into the user's download folder without asking anyone.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    Window* window = window_of_view(webkit_download_get_web_view(download));
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    // Empty when no window of ours started the download.
    const std::string label = window ? window->label : std::string();
    // The host is asked even for a download without a window, so it hears of each one while there
    // is a host, but its yes counts only when a window is there to carry the save dialog.
    const bool allowed =
        current_host && current_host->on_download_started(label, uri ? uri : "") && window;
    if (!allowed) {
        // Connected before the cancel, so that a destination question that still comes up finds
        // the refusing handler and not the engine's default.
        g_signal_connect(download, "decide-destination", G_CALLBACK(on_refused_destination),
                         nullptr);
        webkit_download_cancel(download);
        return;
    }
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
}

// The context is shared by all engines of the process. A second connection would ask the host
// twice about one download and then put up two save dialogs.
void connect_downloads_once() {
    static bool connected = false;
    if (connected)
        return;
    connected = true;
    g_signal_connect(webkit_web_context_get_default(), "download-started",
                     G_CALLBACK(on_download_started), nullptr);
}

// A page that closes itself takes its toplevel with it. The rest of the clean-up follows in
// on_window_destroy, as for a close by the shell.
void on_view_close(WebKitWebView*, gpointer data) {
    auto* window = static_cast<Window*>(data);
    gtk_widget_destroy(window->window);
}

// Runs while the toplevel goes down, for a close by the user, the page or the shell alike. It
// first detaches everything that holds the record's address, then tells the host, so that the host
// already finds the label free.
void on_window_destroy(GtkWidget*, gpointer data) {
    auto* window = static_cast<Window*>(data);
    window->window = nullptr;
    if (window->view)
        g_object_set_data(G_OBJECT(window->view), window_of_view_key, nullptr);
    // A window that was never shown still has its view in the staging window, which is no child of
    // the toplevel and would stay behind.
    if (window->staging) {
        gtk_widget_destroy(window->staging);
        window->staging = nullptr;
    }
    window->view = nullptr;
    if (window->content) {
        g_signal_handlers_disconnect_by_data(window->content, window);
        g_object_unref(window->content);
        window->content = nullptr;
    }
    // A copy, because the host may open a new window under this label from the callback, and
    // create_window would then free the record the text lives in.
    std::string label = window->label;
    if (current_host)
        current_host->on_window_destroyed(label);
}

// A page's alert, confirm or prompt, asked in a dialog of the toolkit titled as the page's
// window: the engine's own dialog is titled after the page's address.
struct PendingScriptDialog {
    WebKitScriptDialog* request = nullptr;
    GtkWidget* entry = nullptr; // a prompt's answer
};

// Stores the user's answer in the request but does not send it; that happens in
// finish_script_dialog, which the destroy below sets off. The entry's text has to be read before
// that, as the entry goes with the dialog. An alert has no answer to store.
void answer_script_dialog(GtkDialog* dialog, gint response, gpointer data) {
    auto* pending = static_cast<PendingScriptDialog*>(data);
    const bool accepted = response == GTK_RESPONSE_OK;
    switch (webkit_script_dialog_get_dialog_type(pending->request)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(pending->request, accepted);
        break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
        // Left unset, the page's prompt gets null, as on a cancel.
        if (accepted)
            webkit_script_dialog_prompt_set_text(pending->request,
                                                 gtk_entry_get_text(GTK_ENTRY(pending->entry)));
        break;
    default:
        break;
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

// However the dialog ends (answered, or destroyed with its window), the page gets its answer.
void finish_script_dialog(GtkWidget*, gpointer data) {
    auto* pending = static_cast<PendingScriptDialog*>(data);
    webkit_script_dialog_close(pending->request);
    webkit_script_dialog_unref(pending->request);
    delete pending;
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* request, gpointer data) {
    auto* window = static_cast<Window*>(data);
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(request);
    // The question before leaving a page stays with the engine's own dialog.
    if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
        return FALSE;
    GtkWindow* parent = GTK_WINDOW(window->window);
    const bool alert = type == WEBKIT_SCRIPT_DIALOG_ALERT;
    // The page's text is passed as an argument of "%s", since the function takes a printf format
    // and a percent sign in the text would otherwise be read as one.
    GtkWidget* dialog = gtk_message_dialog_new(
        parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        alert ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
        alert ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL, "%s",
        webkit_script_dialog_get_message(request));
    if (const char* title = gtk_window_get_title(parent))
        gtk_window_set_title(GTK_WINDOW(dialog), title);
    // Modal for its own window only: the application's other windows stay usable.
    if (!gtk_window_has_group(parent)) {
        // Windows without a group share GTK's default group, where a modal dialog would block them
        // all. The group is made at a window's first dialog and reused afterwards; its windows
        // keep it alive after our unref.
        GtkWindowGroup* group = gtk_window_group_new();
        gtk_window_group_add_window(group, parent);
        g_object_unref(group);
    }
    gtk_window_group_add_window(gtk_window_get_group(parent), GTK_WINDOW(dialog));
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

    // Taking a reference during the signal tells WebKitGTK that the answer comes later; without it
    // the request would be over when this handler returns.
    auto* pending = new PendingScriptDialog{webkit_script_dialog_ref(request), nullptr};
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        pending->entry = gtk_entry_new();
        const char* offered = webkit_script_dialog_prompt_get_default_text(request);
        gtk_entry_set_text(GTK_ENTRY(pending->entry), offered ? offered : "");
        gtk_entry_set_activates_default(GTK_ENTRY(pending->entry), TRUE);
        GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
        gtk_container_add(GTK_CONTAINER(area), pending->entry);
        gtk_widget_show(pending->entry);
        // What the user types goes into the field, and Enter answers with it.
        gtk_widget_grab_focus(pending->entry);
    }
    g_signal_connect(dialog, "response", G_CALLBACK(answer_script_dialog), pending);
    g_signal_connect(dialog, "destroy", G_CALLBACK(finish_script_dialog), pending);
    gtk_widget_show(dialog);
    return TRUE;
}

// Runs once and removes its source. The task is not deleted here: the destroy function given in
// post does that when the source goes.
gboolean run_posted(gpointer data) {
    auto* task = static_cast<std::function<void()>*>(data);
    (*task)();
    return G_SOURCE_REMOVE;
}

} // namespace

// GTK has to be initialised before the other steps, and a machine without a display gets an error
// here. The scheme, the download handler and the languages all belong to the default context, so
// they are in place before the first view is created on it.
Result<std::unique_ptr<WebKitGtkEngine>> WebKitGtkEngine::create() {
    if (!gtk_init_check(nullptr, nullptr))
        return Error::message("cannot open a display");
    register_local_scheme_once();
    connect_downloads_once();
    use_ui_language_for_pages();
    return std::unique_ptr<WebKitGtkEngine>(new WebKitGtkEngine());
}

// The engine has to be created on the thread that will run the loop, as that thread is recorded as
// the main one.
WebKitGtkEngine::WebKitGtkEngine() : main_thread_(std::this_thread::get_id()) {
    current_engine = this;
}

// The host goes first, so that nothing emitted while the widgets are torn down reaches it. The
// records are freed last, because signal handlers still point at them until their widgets are
// gone.
WebKitGtkEngine::~WebKitGtkEngine() {
    host_ = nullptr;
    current_host = nullptr;
    for (auto& [label, window] : windows_) {
        if (window->view)
            g_object_set_data(G_OBJECT(window->view), window_of_view_key, nullptr);
        if (window->window) {
            // Without this, destroying the toplevel would run on_window_destroy, which clears the
            // same pointers and releases the content manager that this loop releases itself.
            g_signal_handlers_disconnect_by_data(window->window, window.get());
            gtk_widget_destroy(window->window);
        }
        if (window->staging)
            gtk_widget_destroy(window->staging);
        if (window->content) {
            g_signal_handlers_disconnect_by_data(window->content, window.get());
            g_object_unref(window->content);
        }
    }
    windows_.clear();
    if (current_engine == this)
        current_engine = nullptr;
}

// The pixbufs use the icons' pixels in place and have no function to free them, so the pixel
// memory has to outlive the windows' use of the icons. Rows are packed RGBA: an icon 32 pixels
// wide has 128 bytes per row. GTK keeps references of its own, and the list gives up ours.
void WebKitGtkEngine::set_default_icons(const std::vector<ImageRgba>& icons) {
    GList* list = nullptr;
    for (const ImageRgba& icon : icons)
        list = g_list_append(list, gdk_pixbuf_new_from_data(
                                       icon.pixels, GDK_COLORSPACE_RGB, TRUE, 8,
                                       static_cast<int>(icon.width), static_cast<int>(icon.height),
                                       static_cast<int>(icon.width * 4), nullptr, nullptr));
    gtk_window_set_default_icon_list(list);
    g_list_free_full(list, g_object_unref);
}

// Treats a record whose toplevel was destroyed like an unknown label, so callers may use the
// toplevel of what they get without a check. The pointer stays valid until the label is used again
// or the engine ends.
WebKitGtkEngine::Window* WebKitGtkEngine::find(std::string_view label) {
    auto it = windows_.find(label);
    if (it == windows_.end() || !it->second->window)
        return nullptr;
    return it->second.get();
}

// Builds the content manager first, then the view on it, then the toplevel, and starts the load
// last, when the scripts, signals and settings that the first document needs are in place.
Result<void> WebKitGtkEngine::create_window(const WindowOptions& options,
                                            const std::vector<UserScript>& scripts) {
    current_host = host_;
    // Asks find and not the map, so that the label of a closed window may be used again.
    if (find(options.label))
        return Error::message("a window labelled " + options.label + " already exists");
    auto window = std::make_unique<Window>();
    window->engine = this;
    window->label = options.label;

    // One content manager per webview: the scripts differ between windows.
    window->content = webkit_user_content_manager_new();
    std::string channel(bridge_channel);
    std::string world(bridge_world);
    // Registered in the bridge's world only: scripts in the page's own world do not see this
    // channel.
    webkit_user_content_manager_register_script_message_handler_in_world(
        window->content, channel.c_str(), world.c_str());
    std::string signal = "script-message-received::" + channel;
    g_signal_connect(window->content, signal.c_str(), G_CALLBACK(on_bridge_message), window.get());
    // Each script runs in the top frame only and at document start, before the page's own scripts;
    // embedded frames get none.
    for (const auto& script : scripts) {
        WebKitUserScript* user_script =
            script.world == ScriptWorld::Bridge
                ? webkit_user_script_new_for_world(
                      script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), nullptr, nullptr)
                : webkit_user_script_new(
                      script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(window->content, user_script);
        webkit_user_script_unref(user_script);
    }

    // The content manager and the context can only be given while the view is constructed, hence
    // g_object_new with properties.
    window->view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", window->content,
                                     "web-context", webkit_web_context_get_default(), nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(window->view);
    webkit_settings_set_javascript_can_access_clipboard(settings, options.clipboard_access);
    if (options.background_rgba) {
        const auto& rgba = *options.background_rgba;
        // Bytes become fractions of one: 255 gives 1.0 and 51 gives 0.2. The fourth is the
        // opacity.
        GdkRGBA color{rgba[0] / 255.0, rgba[1] / 255.0, rgba[2] / 255.0, rgba[3] / 255.0};
        webkit_web_view_set_background_color(window->view, &color);
    }
    // The view stops being a drop target for GTK, so a file dropped on it does not reach the page.
    if (!options.file_drop)
        gtk_drag_dest_unset(GTK_WIDGET(window->view));
    g_object_set_data(G_OBJECT(window->view), window_of_view_key, window.get());
    g_signal_connect(window->view, "load-changed", G_CALLBACK(on_load_changed), window.get());
    g_signal_connect(window->view, "close", G_CALLBACK(on_view_close), window.get());
    g_signal_connect(window->view, "load-failed", G_CALLBACK(on_load_failed), window.get());
    g_signal_connect(window->view, "script-dialog", G_CALLBACK(on_script_dialog), window.get());

    GtkWindow* gtk_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    window->window = GTK_WIDGET(gtk_window);
    gtk_window_set_title(gtk_window, options.title.c_str());
    gtk_window_set_default_size(gtk_window, static_cast<int>(options.inner_size.width),
                                static_cast<int>(options.inner_size.height));
    if (options.min_inner_size) {
        GdkGeometry hints{};
        hints.min_width = static_cast<int>(options.min_inner_size->width);
        hints.min_height = static_cast<int>(options.min_inner_size->height);
        gtk_window_set_geometry_hints(gtk_window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(gtk_window, options.resizable);
    gtk_window_set_decorated(gtk_window, options.decorations);
    gtk_window_set_keep_above(gtk_window, options.always_on_top);
    gtk_window_set_skip_taskbar_hint(gtk_window, options.skip_taskbar);
    gtk_window_set_skip_pager_hint(gtk_window, options.skip_taskbar);
    if (options.centered)
        gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
    if (options.maximized)
        gtk_window_maximize(gtk_window);
    if (!options.focused)
        gtk_window_set_focus_on_map(gtk_window, FALSE);
    gtk_widget_show(GTK_WIDGET(window->view));
    if (options.visible) {
        gtk_container_add(GTK_CONTAINER(gtk_window), GTK_WIDGET(window->view));
    } else {
        // The view goes into an off-screen window now and moves to the toplevel in show.
        window->staging = gtk_offscreen_window_new();
        LogicalSize size = options.inner_size;
        // A maximized window will fill the work area, so the hidden page is laid out at that size
        // at once and need not change when shown. Without a monitor the inner size is kept.
        if (options.maximized)
            size = work_area_size(window->window).value_or(size);
        gtk_window_set_default_size(GTK_WINDOW(window->staging), static_cast<int>(size.width),
                                    static_cast<int>(size.height));
        gtk_container_add(GTK_CONTAINER(window->staging), GTK_WIDGET(window->view));
        gtk_widget_show(window->staging);
    }
    g_signal_connect(window->window, "destroy", G_CALLBACK(on_window_destroy), window.get());
    g_signal_connect(window->window, "configure-event", G_CALLBACK(on_configure), window.get());

    // Taken before the move, which leaves window empty.
    Window* raw = window.get();
    // Replaces, and so frees, the record of a closed window with this label; on_window_destroy has
    // already cut its ties to the widgets.
    windows_[options.label] = std::move(window);
    webkit_web_view_load_uri(raw->view, options.url.c_str());
    if (options.visible)
        gtk_widget_show(raw->window);
    return Ok{};
}

// Starts an operation on a window: it declares window and gtk_window in the calling function and
// returns the not-found error from it when the label is unknown. It therefore fits once per
// function, and only where an Error converts to the return type.
#define TOVIK_WITH_WINDOW(label)                                                                   \
    Window* window = find(label);                                                                  \
    if (!window)                                                                                   \
        return no_window(label);                                                                   \
    GtkWindow* gtk_window = GTK_WINDOW(window->window);                                            \
    (void)gtk_window

Result<void> WebKitGtkEngine::show(std::string_view label) {
    TOVIK_WITH_WINDOW(label);
    if (window->staging) {
        GtkWidget* view = GTK_WIDGET(window->view);
        // Leaving the staging container drops that container's reference, which may be the last
        // one. Ours keeps the view, and the page in it, alive until the toplevel has taken it
        // over.
        g_object_ref(view);
        gtk_container_remove(GTK_CONTAINER(window->staging), view);
        gtk_container_add(GTK_CONTAINER(window->window), view);
        g_object_unref(view);
        // Only now, with the view moved out: destroying a container destroys its children too.
        // With staging null, a later show skips the move.
        gtk_widget_destroy(window->staging);
        window->staging = nullptr;
    }
    gtk_widget_show(window->window);
    return Ok{};
}

// The view stays in the toplevel and does not go back to a staging window, so a window hidden
// again is unmapped together with its page.
Result<void> WebKitGtkEngine::hide(std::string_view label) {
    TOVIK_WITH_WINDOW(label);
    gtk_widget_hide(window->window);
    return Ok{};
}

// Raising the toplevel is not enough for typing: the view has to hold the focus within it for keys
// to reach the page.
Result<void> WebKitGtkEngine::focus(std::string_view label) {
    TOVIK_WITH_WINDOW(label);
    gtk_window_present(gtk_window);
    gtk_widget_grab_focus(GTK_WIDGET(window->view));
    return Ok{};
}

Result<void> WebKitGtkEngine::close(std::string_view label) {
    TOVIK_WITH_WINDOW(label);
    // Runs on_window_destroy before it returns, so the host has heard of the end by then and
    // window->window is null.
    gtk_widget_destroy(window->window);
    return Ok{};
}

Result<void> WebKitGtkEngine::set_always_on_top(std::string_view label, bool on) {
    TOVIK_WITH_WINDOW(label);
    gtk_window_set_keep_above(gtk_window, on);
    return Ok{};
}

Result<void> WebKitGtkEngine::set_decorations(std::string_view label, bool on) {
    TOVIK_WITH_WINDOW(label);
    gtk_window_set_decorated(gtk_window, on);
    return Ok{};
}

Result<void> WebKitGtkEngine::maximize(std::string_view label) {
    TOVIK_WITH_WINDOW(label);
    gtk_window_maximize(gtk_window);
    return Ok{};
}

Result<void> WebKitGtkEngine::unmaximize(std::string_view label) {
    TOVIK_WITH_WINDOW(label);
    gtk_window_unmaximize(gtk_window);
    return Ok{};
}

Result<void> WebKitGtkEngine::minimize(std::string_view label) {
    TOVIK_WITH_WINDOW(label);
    gtk_window_iconify(gtk_window);
    return Ok{};
}

Result<void> WebKitGtkEngine::set_fullscreen(std::string_view label, bool on) {
    TOVIK_WITH_WINDOW(label);
    if (on)
        gtk_window_fullscreen(gtk_window);
    else
        gtk_window_unfullscreen(gtk_window);
    return Ok{};
}

Result<void> WebKitGtkEngine::set_size(std::string_view label, LogicalSize size) {
    TOVIK_WITH_WINDOW(label);
    gtk_window_resize(gtk_window, static_cast<int>(size.width), static_cast<int>(size.height));
    // Kept until the next configure event, so that a center right after this call reckons with the
    // new size.
    window->pending_size = size;
    return Ok{};
}

// Halves the free space on each side of the work area. In an area of 1920 by 1040 at (0, 40), a
// window of 800 by 600 goes to x = 1120 / 2 = 560 and y = 40 + 440 / 2 = 260. A window wider than
// the area gets a left edge outside it. Without a monitor the window stays where it is and the
// call still succeeds.
Result<void> WebKitGtkEngine::center(std::string_view label) {
    TOVIK_WITH_WINDOW(label);
    GdkDisplay* display = gtk_widget_get_display(window->window);
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor)
        monitor = gdk_display_get_monitor(display, 0);
    if (!monitor)
        return Ok{};
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0;
    int height = 0;
    gtk_window_get_size(gtk_window, &width, &height);
    // Until the window system confirms a resize, the toolkit still reports the old size.
    if (window->pending_size) {
        width = static_cast<int>(window->pending_size->width);
        height = static_cast<int>(window->pending_size->height);
    }
    gtk_window_move(gtk_window, area.x + (area.width - width) / 2,
                    area.y + (area.height - height) / 2);
    return Ok{};
}

// Speaks of the toplevel only: a window waiting in staging counts as not visible although its view
// is mapped off screen.
Result<bool> WebKitGtkEngine::is_visible(std::string_view label) {
    Window* window = find(label);
    if (!window)
        return no_window(label);
    return static_cast<bool>(gtk_widget_get_visible(window->window));
}

// The size as the toolkit knows it; a resize not confirmed yet may be missing from it, as only
// center looks at pending_size.
Result<LogicalSize> WebKitGtkEngine::inner_size(std::string_view label) {
    Window* window = find(label);
    if (!window)
        return no_window(label);
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(window->window), &width, &height);
    return LogicalSize{static_cast<double>(width), static_cast<double>(height)};
}

Result<void> WebKitGtkEngine::navigate(std::string_view label, std::string_view url) {
    TOVIK_WITH_WINDOW(label);
    // The copy supplies the closing zero byte that a string_view need not have, and it lives until
    // the call returns.
    webkit_web_view_load_uri(window->view, std::string(url).c_str());
    return Ok{};
}

namespace {

// Carries the caller's callback through the asynchronous calls. Whichever callback ends the
// operation takes it into a unique_ptr, so it is freed on every path.
struct ClearRequest {
    std::function<void(bool)> done;
};

// Ends a clearing or a removal of website data with `finish`, which both name the same way.
template <gboolean (*finish)(WebKitWebsiteDataManager*, GAsyncResult*, GError**)>
void on_website_data_done(GObject* manager, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ClearRequest> request(static_cast<ClearRequest*>(data));
    GError* error = nullptr;
    const bool done = finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result, &error);
    if (error != nullptr)
        g_error_free(error);
    request->done(done);
}

// The middle step of clear_other_origins_data: the request is either ended here, with a failed or
// an empty listing, or handed on to the removal.
void on_website_data_fetched(GObject* object, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ClearRequest> request(static_cast<ClearRequest*>(data));
    auto* manager = WEBKIT_WEBSITE_DATA_MANAGER(object);
    GError* error = nullptr;
    GList* records = webkit_website_data_manager_fetch_finish(manager, result, &error);
    if (error != nullptr) {
        g_error_free(error);
        request->done(false);
        return;
    }
    // WebKit lists records only for web origins (named by their site) and local files; the
    // application-local origin, a scheme of our own, has none, so every record listed is
    // another origin's.
    if (records == nullptr) {
        // Nothing to remove counts as success.
        request->done(true);
        return;
    }
    // The removal copies what it needs from the records before it returns.
    webkit_website_data_manager_remove(
        manager, WEBKIT_WEBSITE_DATA_ALL, records, nullptr,
        on_website_data_done<webkit_website_data_manager_remove_finish>, request.release());
    // Frees the list and our reference to each record in it.
    g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
}

gboolean on_focus_in_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<Window*>(data);
    if (window->on_focus_in)
        window->on_focus_in();
    return FALSE; // the window handles its focus as usual
}

} // namespace

// Clears the data of every origin, the application's own included; the 0 sets no limit of age. The
// views share the default context and so its data, which means that this reaches beyond the
// labelled window. For an unknown label done runs before the call returns, otherwise later from
// the loop.
void WebKitGtkEngine::clear_website_data(std::string_view label, std::function<void(bool)> done) {
    Window* window = find(label);
    if (!window) {
        done(false);
        return;
    }
    WebKitWebsiteDataManager* manager = webkit_web_view_get_website_data_manager(window->view);
    webkit_website_data_manager_clear(
        manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
        on_website_data_done<webkit_website_data_manager_clear_finish>,
        new ClearRequest{std::move(done)});
}

// Works in two steps, as the engine has no call that spares one origin: the records are listed
// first, then exactly those listed are removed.
void WebKitGtkEngine::clear_other_origins_data(std::string_view label,
                                               std::function<void(bool)> done) {
    Window* window = find(label);
    if (!window) {
        done(false);
        return;
    }
    WebKitWebsiteDataManager* manager = webkit_web_view_get_website_data_manager(window->view);
    webkit_website_data_manager_fetch(manager, WEBKIT_WEBSITE_DATA_ALL, nullptr,
                                      on_website_data_fetched, new ClearRequest{std::move(done)});
}

bool WebKitGtkEngine::set_focus_in_handler(std::string_view label, std::function<void()> handler) {
    Window* window = find(label);
    if (!window)
        return false;
    // A handler already set means that the signal is connected. Replacing it swaps the function
    // only, since another connection would run the new one twice for a single focus.
    bool first = !window->on_focus_in;
    window->on_focus_in = std::move(handler);
    if (first)
        g_signal_connect(window->window, "focus-in-event", G_CALLBACK(on_focus_in_event), window);
    return true;
}

Result<void> WebKitGtkEngine::load_html(std::string_view label, std::string_view html,
                                        std::string_view base_uri) {
    TOVIK_WITH_WINDOW(label);
    webkit_web_view_load_html(window->view, std::string(html).c_str(),
                              std::string(base_uri).c_str());
    return Ok{};
}

namespace {

// The page's answer is of no interest; `done` only learns that the page has run the code.
template <JSCValue* (*finish)(WebKitWebView*, GAsyncResult*, GError**)>
void run_when_finished(GObject* source, GAsyncResult* result, gpointer user_data) {
    auto* callback = static_cast<std::function<void()>*>(user_data);
    GError* error = nullptr;
    JSCValue* value = finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value)
        g_object_unref(value);
    if (error)
        g_error_free(error);
    (*callback)();
    delete callback;
}

// Packs done into the pair of callback and data that the engine's calls take, and the callback
// deletes the copy made here. Without done both are null and the result is dropped. The finish
// function has to be the one that belongs to the call the pair is used with.
template <JSCValue* (*finish)(WebKitWebView*, GAsyncResult*, GError**)>
std::pair<GAsyncReadyCallback, gpointer> when_finished(std::function<void()> done) {
    if (!done)
        return {nullptr, nullptr};
    return {run_when_finished<finish>, new std::function<void()>(std::move(done))};
}

// The engine's name of a world: none for the page's own.
const char* world_name(ScriptWorld world) {
    return world == ScriptWorld::Bridge ? bridge_world.data() : nullptr;
}

// Objects, strings and numbers only (see fits_function_arguments).
GVariant* to_variant(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::object: {
        GVariantBuilder members;
        g_variant_builder_init(&members, G_VARIANT_TYPE_VARDICT);
        for (const auto& [key, item] : value.items())
            g_variant_builder_add(&members, "{sv}", key.c_str(), to_variant(item));
        return g_variant_builder_end(&members);
    }
    case nlohmann::json::value_t::string:
        return g_variant_new_string(value.get_ref<const std::string&>().c_str());
    case nlohmann::json::value_t::number_integer:
        return g_variant_new_int64(value.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
        return g_variant_new_uint64(value.get<std::uint64_t>());
    // Floating-point numbers end here. An array or a null would make get throw, hence the limit on
    // what may be passed in.
    default:
        return g_variant_new_double(value.get<double>());
    }
}

} // namespace

// With the window gone, done runs at once and before the return, so a caller that paces itself by
// done keeps going.
void WebKitGtkEngine::evaluate_script(std::string_view label, std::string_view script,
                                      ScriptWorld world, std::function<void()> done) {
    Window* window = find(label);
    if (!window) {
        if (done)
            done();
        return;
    }
    auto [finished, data] =
        when_finished<webkit_web_view_evaluate_javascript_finish>(std::move(done));
    webkit_web_view_evaluate_javascript(window->view, script.data(),
                                        static_cast<gssize>(script.size()), world_name(world),
                                        nullptr, nullptr, finished, data);
}

// The arguments have to be a JSON object, as the engine takes them as a dictionary. They travel as
// values and not as script text, so nothing in them is parsed as code.
void WebKitGtkEngine::call_function(std::string_view label, std::string_view body,
                                    nlohmann::json arguments, ScriptWorld world,
                                    std::function<void()> done) {
    Window* window = find(label);
    if (!window) {
        if (done)
            done();
        return;
    }
    auto [finished, data] =
        when_finished<webkit_web_view_call_async_javascript_function_finish>(std::move(done));
    // Ours until the call returns, whether or not the engine keeps a reference of its own.
    GVariant* values = g_variant_ref_sink(to_variant(arguments));
    webkit_web_view_call_async_javascript_function(
        window->view, body.data(), static_cast<gssize>(body.size()), values, world_name(world),
        nullptr, nullptr, finished, data);
    g_variant_unref(values);
}

// May be called from any thread, since GLib allows adding sources from all of them. Tasks have
// equal priority and run in the order posted. The destroy function frees a task with its source,
// even if the loop ends before it ran.
void WebKitGtkEngine::post(std::function<void()> task) {
    // An idle source, not g_main_context_invoke: a post from the main thread must still wait for
    // the next turn, which is what batching relies on.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(task)),
                    [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

int WebKitGtkEngine::run() {
    // Set here as well as in create_window, for a run that starts before any window exists.
    current_host = host_;
    // An exit asked for before the loop turned ends this run at once.
    if (std::exchange(quit_requested_, false))
        return exit_code_;
    running_ = true;
    gtk_main();
    running_ = false;
    return exit_code_;
}

// Stores the code first, as run returns it on either path. quit(3) during the loop ends gtk_main
// and run gives 3; before the loop it leaves a request, and the next run returns 3 without turning
// and clears the request.
void WebKitGtkEngine::quit(int exit_code) {
    exit_code_ = exit_code;
    if (running_ && gtk_main_level() > 0)
        gtk_main_quit();
    else
        quit_requested_ = true;
}

} // namespace tovik::shell
