// The blocking work of the sign-in commands, each on a handle of its own and each writing its
// one log line. They run on the blocking pool, never on the event loop.
#pragma once

#include "shared_signin/outcome.h"
#include "shared_signin/shared_signin.h"
#include "shared_signin/signin_error.h"

#include <string>

namespace tovik::signin {

// Under the lock: mint a ticket with the page's access token, exchange it, store the record.
Outcome<bool, SigninError> mint_task(const SharedSignin& signin, const std::string& access);
// Under the lock: exchange the page's ticket and store the record.
Outcome<bool, SigninError> adopt_task(const SharedSignin& signin, const std::string& ticket);
// Signs out everywhere: whether a record was removed.
Outcome<bool, SigninError> forget_task(const SharedSignin& signin);

} // namespace tovik::signin
