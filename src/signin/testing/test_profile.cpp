#include "signin/testing/test_profile.h"

#include "signin/signin_profile.h"

#include <cstdlib>

namespace tovik::signin::testing {

void use_profile_from_environment() {
    SigninProfile profile;
    if (const char* origin = std::getenv("TOVIK_TEST_SIGNIN_ORIGIN"))
        profile.client.origin = origin;
    if (const char* ca = std::getenv("TOVIK_TEST_SIGNIN_CA"))
        profile.client.ca_file = ca;
    if (const char* service = std::getenv("TOVIK_TEST_SIGNIN_SERVICE"))
        profile.vault = SigninVault::for_service(service);
    set_signin_profile(std::move(profile));
}

} // namespace tovik::signin::testing
