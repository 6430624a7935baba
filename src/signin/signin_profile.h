// Which credential-store service and which web origin the application's sign-in uses. The
// shipped program always uses the build's; only the test build of the application replaces them
// (from its test's environment) before anything else runs.
#pragma once

#include "shared_signin/shared_signin.h"

namespace tovik::signin {

struct SigninProfile {
    SigninVault vault = SigninVault::shared();
    HttpClient client = http_client();
};

const SigninProfile& signin_profile();
// Called once, at the very start of a test build, before any thread exists.
void set_signin_profile(SigninProfile profile);

// The handle of one operation: the profile, `dir`, and the 3-second lock time-out.
SharedSignin signin_handle(SigninDir dir);

} // namespace tovik::signin
