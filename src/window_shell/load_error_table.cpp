#include "window_shell/load_error_table.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

namespace tovik::shell {

namespace {

// libsoup is not linked here; its error domain is known by name only.
GQuark soup_session_error_domain() {
    return g_quark_from_static_string("soup-session-error-quark");
}

constexpr int any_code = -1;

struct Row {
    GQuark (*domain)();
    int code; // any_code: every code of the domain not named in an earlier row
    WebErrorStatus status;
};

using S = WebErrorStatus;

// First match wins: the rows that name a code come before their domain's catch-all.
const Row rows[] = {
    // Loads that were stopped or replaced rather than failed.
    {webkit_network_error_quark, WEBKIT_NETWORK_ERROR_CANCELLED, S::OperationCanceled},
    {webkit_policy_error_quark, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE,
     S::OperationCanceled},
    // The engine starts a new load for media content itself.
    {webkit_plugin_error_quark, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD, S::OperationCanceled},
    {g_io_error_quark, G_IO_ERROR_CANCELLED, S::OperationCanceled},
    // An address the engine does not open itself (a mailto: or tel: link, any other scheme):
    // nothing is wrong with the network, and the page that had the link stays.
    {webkit_policy_error_quark, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI, S::OperationCanceled},
    {webkit_network_error_quark, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, S::OperationCanceled},

    {webkit_network_error_quark, WEBKIT_NETWORK_ERROR_TRANSPORT, S::Disconnected},
    {webkit_policy_error_quark, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT, S::UnexpectedError},

    {g_io_error_quark, G_IO_ERROR_CONNECTION_REFUSED, S::CannotConnect},
    {g_io_error_quark, G_IO_ERROR_NOT_CONNECTED, S::CannotConnect},
    {g_io_error_quark, G_IO_ERROR_PROXY_FAILED, S::CannotConnect},
    {g_io_error_quark, G_IO_ERROR_HOST_UNREACHABLE, S::ServerUnreachable},
    {g_io_error_quark, G_IO_ERROR_NETWORK_UNREACHABLE, S::Disconnected},
    {g_io_error_quark, G_IO_ERROR_TIMED_OUT, S::Timeout},
    {g_io_error_quark, G_IO_ERROR_CONNECTION_CLOSED, S::ConnectionReset},
    // What the engine reports for a server that ends the connection without an answer.
    {g_io_error_quark, G_IO_ERROR_PARTIAL_INPUT, S::ConnectionReset},
    {g_io_error_quark, G_IO_ERROR_HOST_NOT_FOUND, S::HostNameNotResolved},
    {g_io_error_quark, G_IO_ERROR_PROXY_NEED_AUTH, S::ValidProxyAuthenticationRequired},
    {g_io_error_quark, G_IO_ERROR_PROXY_AUTH_FAILED, S::ValidProxyAuthenticationRequired},

    {g_resolver_error_quark, any_code, S::HostNameNotResolved},

    {g_tls_error_quark, G_TLS_ERROR_CERTIFICATE_REQUIRED, S::ClientCertificateContainsErrors},
    {g_tls_error_quark, G_TLS_ERROR_NOT_TLS, S::ErrorHttpInvalidServerResponse},
    {g_tls_error_quark, any_code, S::CertificateIsInvalid},

    {soup_session_error_domain, 0 /* parsing */, S::ErrorHttpInvalidServerResponse},
    {soup_session_error_domain, 1 /* encoding */, S::ErrorHttpInvalidServerResponse},
    {soup_session_error_domain, 2 /* too many redirects */, S::RedirectFailed},
    {soup_session_error_domain, 4 /* redirect without a location */, S::RedirectFailed},
    {soup_session_error_domain, 5 /* redirect to a bad address */, S::RedirectFailed},
};

} // namespace

WebErrorStatus web_error_status_for(GQuark domain, int code) {
    for (const Row& row : rows) {
        if (row.domain() == domain && (row.code == any_code || row.code == code))
            return row.status;
    }
    return WebErrorStatus::Unknown;
}

} // namespace tovik::shell
