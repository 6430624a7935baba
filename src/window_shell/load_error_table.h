// The one translation from WebKitGTK's failed-load errors to the web error status codes.
#pragma once

#include "window_shell/web_error_status.h"

#include <glib.h>

namespace tovik::shell {

// The status for an error of `domain` with `code`; Unknown for an error the table does not name.
WebErrorStatus web_error_status_for(GQuark domain, int code);

} // namespace tovik::shell
