/*
 * Looks up error domains and codes as the engine's libraries define them and compares the status
 * that comes back. The rows cover exact matches, codes caught by a domain's catch-all, and errors
 * that match no row at all.
 */
#include "window_shell/load_error_table.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

namespace tovik::shell {
namespace {

TEST(LoadErrorTable, StoppedLoadsAreCancellationsAndOthersFailures) {
    struct Row {
        const char* name;
        GQuark domain;
        int code;
        WebErrorStatus status;
    };
    // The domain names here are macros that call a function, so the table is built at run time.
    // Both resolver rows and the refused certificate have no row of their own code and reach their
    // domain's catch-all. The I/O domain has no catch-all, so its code for a full disk must come
    // out as Unknown. The redirect row makes its domain from the same string as the table does,
    // and equal strings give equal quarks.
    const Row rows[] = {
        {"replaced by a newer load", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED,
         WebErrorStatus::OperationCanceled},
        {"stopped in the network layer", G_IO_ERROR, G_IO_ERROR_CANCELLED,
         WebErrorStatus::OperationCanceled},
        {"turned into a download", WEBKIT_POLICY_ERROR,
         WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE,
         WebErrorStatus::OperationCanceled},
        {"handed to the media player", WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD,
         WebErrorStatus::OperationCanceled},
        {"nobody listens on the port", G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED,
         WebErrorStatus::CannotConnect},
        {"no such host", G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND,
         WebErrorStatus::HostNameNotResolved},
        {"resolver down", G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE,
         WebErrorStatus::HostNameNotResolved},
        {"timed out", G_IO_ERROR, G_IO_ERROR_TIMED_OUT, WebErrorStatus::Timeout},
        {"certificate refused", G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE,
         WebErrorStatus::CertificateIsInvalid},
        {"redirect loop", g_quark_from_static_string("soup-session-error-quark"), 2,
         WebErrorStatus::RedirectFailed},
        {"an error of another code of a known domain", G_IO_ERROR, G_IO_ERROR_NO_SPACE,
         WebErrorStatus::Unknown},
        {"an error of an unknown domain", g_quark_from_static_string("tovik-test-error"), 1,
         WebErrorStatus::Unknown},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(web_error_status_for(row.domain, row.code), row.status);
    }
}

} // namespace
} // namespace tovik::shell
