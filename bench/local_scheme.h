// The application's scheme for the bench programs that stand in for its window shell: the same
// registration as the shell makes, and answers from text held in memory.
#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <string>

namespace tovik::bench {

// "tovik" on the default context, secure and open to fetch as the shell registers it.
inline WebKitWebContext* register_local_scheme(WebKitURISchemeRequestCallback serve) {
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "tovik", serve, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "tovik");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "tovik");
    return context;
}

// Answers `request` with `body`, which the response keeps until the engine has read it.
inline void finish_with_text(WebKitURISchemeRequest* request, std::string body, const char* type) {
    auto* copy = new std::string(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(
        copy->data(), copy->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
        copy);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)),
                                     type);
    g_bytes_unref(bytes);
    g_object_unref(stream);
}

inline void finish_not_found(WebKitURISchemeRequest* request) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

} // namespace tovik::bench
