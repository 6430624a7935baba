#include "shared_signin/sign_out.h"

#include "shared_signin/device_lock.h"
#include "shared_signin/signin_api.h"
#include "shared_signin/signin_clock.h"

namespace tovik::signin {

Outcome<bool, SigninError> sign_out_everywhere(const SharedSignin& signin) {
    auto lock = acquire_device_lock(signin.dir, signin.lock_timeout);
    if (!lock)
        return SigninError::busy();
    // Fresh before each credential-store call, which may take up to its deadline, and all
    // through each request.
    lock.value().touch();
    auto record = load_shared_record(signin.vault);
    if (!record)
        return SigninError::no_vault();
    const bool had_record = record->has_value();
    if (had_record)
        send_logout(client_keeping(signin, lock.value()), (*record)->refresh_token);
    lock.value().touch();
    if (!delete_shared_record(signin.vault))
        return SigninError::no_vault();
    // The other apps only learn of the sign-out from the marker; failing to write it leaves
    // them signed in locally, but the record is gone all the same.
    if (open_signin_dir(signin.dir, true)) {
        auto stamp = next_signed_out_at(read_signed_out_at(signin.dir), now_ms());
        [[maybe_unused]] auto written = write_signed_out_at(signin.dir, stamp);
    }
    return had_record;
}

} // namespace tovik::signin
