#include "signin/testing/test_profile.h"

#include "signin/signin_profile.h"
#include "signin/signout_watch.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>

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
    // As when the system has no thread left to give: root is not held to the process limit, so
    // a test cannot bring that about for real.
    if (const char* watcher = std::getenv("TOVIK_TEST_WATCHER_THREAD");
        watcher != nullptr && std::string_view(watcher) == "fail")
        set_watcher_seams({.start_thread = [](std::function<void()>) -> std::thread {
            throw std::system_error(EAGAIN, std::generic_category(), "pthread_create");
        }});
}

} // namespace tovik::signin::testing
