// The sign-in profile of the application's test build, from its test's environment:
// TOVIK_TEST_SIGNIN_ORIGIN (https origin of the test server), TOVIK_TEST_SIGNIN_CA (its
// certificate) and TOVIK_TEST_SIGNIN_SERVICE (the credential service name); with
// TOVIK_TEST_WATCHER_THREAD=fail the sign-out watcher's thread cannot start. The shipped program
// has no such code.
#pragma once

namespace tovik::signin::testing {

void use_profile_from_environment();

} // namespace tovik::signin::testing
