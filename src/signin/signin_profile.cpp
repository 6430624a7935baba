/*
 * Holds the process's one sign-in profile, built with its defaults on first use, and joins its
 * vault and client with a directory into each operation's handle.
 */
#include "signin/signin_profile.h"

namespace tovik::signin {

namespace {
SigninProfile& profile() {
    static SigninProfile current;
    return current;
}
} // namespace

const SigninProfile& signin_profile() {
    return profile();
}

void set_signin_profile(SigninProfile replacement) {
    profile() = std::move(replacement);
}

SharedSignin signin_handle(SigninDir dir) {
    const auto& current = signin_profile();
    return SharedSignin{current.vault, std::move(dir), kLockTimeout, current.client};
}

} // namespace tovik::signin
