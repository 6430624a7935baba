/*
 * Tries to turn the stored refresh token into a ticket address that signs the first page in. The
 * flow notes the sign-out stamp, takes the device lock, renews and stores the record, then mints
 * the ticket. Any step that fails ends it with a reason word and no address, and the caller
 * carries on with its own sign-in.
 */
#include "signin/startup_signin.h"

#include "shared_signin/device_lock.h"
#include "shared_signin/handoff_url.h"
#include "shared_signin/signin_api.h"
#include "shared_signin/signin_switch.h"
#include "signin/signin_log.h"
#include "signin/signin_profile.h"

namespace tovik::signin {

namespace {

StartOutcome because(std::string reason) {
    return StartOutcome{std::move(reason), std::nullopt};
}

// Everything the flow does while it holds the lock, which stays fresh all through each request
// and before each credential-store call (each may take up to its deadline).
StartOutcome renew_under_lock(const SharedSignin& signin, DeviceLock& lock,
                              const std::string& start_address) {
    lock.touch();
    auto loaded = load_shared_record(signin.vault);
    if (!loaded)
        return because("no-vault");
    if (!loaded->has_value())
        return because("no-record");
    const SharedRecord& record = **loaded;
    const HttpClient client = client_keeping(signin, lock);

    auto renewed_tokens = refresh_session(client, record.refresh_token);
    if (!renewed_tokens) {
        // Only a refusal proves the record useless, so any other error keeps it for the next
        // start.
        if (renewed_tokens.error() != NetError::Refused)
            return because("offline");
        lock.touch();
        // A failed delete changes nothing here: the outcome is still "refused".
        [[maybe_unused]] auto deleted = delete_shared_record(signin.vault);
        return because("refused");
    }
    auto renewed = SharedRecord::make(record.user_id, renewed_tokens->refresh_token);
    if (!renewed)
        return because("no-vault");
    lock.touch();
    // Stored before the mint, so that if minting then fails as "offline", the next start finds the
    // renewed refresh token and not the one already spent on this refresh.
    if (!store_shared_record(signin.vault, renewed->to_json()))
        return because("no-vault");

    auto ticket = mint_ticket(client, renewed_tokens->token);
    if (!ticket) {
        if (ticket.error() != NetError::Refused)
            return because("offline");
        lock.touch();
        [[maybe_unused]] auto deleted = delete_shared_record(signin.vault);
        return because("refused");
    }
    return StartOutcome{std::nullopt, session_url(signin.client.origin, ticket.value(),
                                                  safe_next_path(start_address))};
}

} // namespace

StartOutcome run_start_flow(const SharedSignin& signin, const std::string& start_address) {
    // Read before waiting for the lock, so a sign-out made during the flow still counts as new.
    // With 500 recorded here, a later stamp of 700 makes the watcher act, while 500 itself does
    // not.
    last_signed_out_at().exchange(read_signed_out_at(signin.dir));
    auto lock = acquire_device_lock(signin.dir, signin.lock_timeout);
    if (!lock)
        return because("busy");
    StartOutcome outcome = renew_under_lock(signin, lock.value(), start_address);
    lock.value().release();
    return outcome;
}

std::string start_log_message(const StartOutcome& outcome) {
    // An absent reason is what marks a hand-off; the message leaves out the address because it
    // contains the ticket.
    if (!outcome.reason)
        return "start: shared session \u2192 ticket hand-off";
    return "start: own sign-in (" + *outcome.reason + ")";
}

std::optional<std::string> start_shared_signin(const std::string& start_address) {
    if (!shared_signin_enabled()) {
        signin_log("start: off");
        return std::nullopt;
    }
    // Blocks the caller for the lock wait and the requests.
    StartOutcome outcome = run_start_flow(signin_handle(shared_dir()), start_address);
    signin_log(start_log_message(outcome));
    return std::move(outcome.handoff_url);
}

} // namespace tovik::signin
