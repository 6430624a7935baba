// The handle of one sign-in operation: where the record lives, the sign-in directory, how long
// to wait for the device lock and the web client. Each operation builds its own and drops it at
// the end; it is not shared between threads.
#pragma once

#include "shared_signin/credential_store.h"
#include "shared_signin/device_lock.h"
#include "shared_signin/http_client.h"
#include "shared_signin/signin_dir.h"

#include <chrono>

namespace tovik::signin {

inline constexpr std::chrono::milliseconds kLockTimeout{3000};

struct SharedSignin {
    SigninVault vault;
    SigninDir dir;
    std::chrono::milliseconds lock_timeout = kLockTimeout;
    HttpClient client;

    // This build's vault and client with the sign-in directory of the environment now.
    static SharedSignin standard() {
        return {SigninVault::shared(), shared_dir(), kLockTimeout, http_client()};
    }
};

// The handle's client, keeping `lock` fresh while each of its requests waits.
inline HttpClient client_keeping(const SharedSignin& signin, DeviceLock& lock) {
    HttpClient client = signin.client;
    client.while_waiting = [&lock] { lock.touch(); };
    return client;
}

} // namespace tovik::signin
