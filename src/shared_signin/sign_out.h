// Signing out every app of the family on this computer.
#pragma once

#include "shared_signin/outcome.h"
#include "shared_signin/shared_signin.h"
#include "shared_signin/signin_error.h"

namespace tovik::signin {

// Under the device lock: tells the platform to end the stored session everywhere (whatever it
// answers), deletes the record and advances the sign-out marker, so the running apps reset.
// True when a valid record was removed, false when there was none (an invalid stored text is
// deleted too). Busy when the lock is not taken; NoVault when the store cannot be read or the
// record cannot be deleted, and then the marker stays as it was.
Outcome<bool, SigninError> sign_out_everywhere(const SharedSignin& signin);

} // namespace tovik::signin
