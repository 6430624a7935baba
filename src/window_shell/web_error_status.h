// Why a top-level load failed, in the numbering the application's pages and the offline page
// know (the WebView2 web error status codes), whatever engine is underneath.
#pragma once

#include <string>

namespace tovik::shell {

enum class WebErrorStatus : int {
    Unknown = 0,
    CertificateCommonNameIsIncorrect = 1,
    CertificateExpired = 2,
    ClientCertificateContainsErrors = 3,
    CertificateRevoked = 4,
    CertificateIsInvalid = 5,
    ServerUnreachable = 6,
    Timeout = 7,
    ErrorHttpInvalidServerResponse = 8,
    ConnectionAborted = 9,
    ConnectionReset = 10,
    Disconnected = 11,
    CannotConnect = 12,
    HostNameNotResolved = 13,
    // A newer navigation replaced the load, or the load was stopped: nothing is wrong.
    OperationCanceled = 14,
    RedirectFailed = 15,
    UnexpectedError = 16,
    ValidAuthenticationCredentialsRequired = 17,
    ValidProxyAuthenticationRequired = 18,
};

struct LoadFailure {
    std::string uri; // the address that failed to load
    WebErrorStatus status = WebErrorStatus::Unknown;
};

// Whether the engine shows its own error page for a failed load.
enum class EngineErrorPage {
    Shown,
    Suppressed,
};

} // namespace tovik::shell
