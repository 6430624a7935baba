/*
 * Runs the blocking sign-in work: a blank token or ticket is turned away, the device lock is
 * taken, and a ticket is exchanged for a session whose refresh token is stored as the shared
 * record. Minting only adds a step in front, since it obtains the ticket that adopting gets from
 * the page. Each task writes its log line after the work has ended, on success and on failure
 * alike.
 */
#include "signin/signin_jobs.h"

#include "common/unicode_trim.h"
#include "shared_signin/device_lock.h"
#include "shared_signin/sign_out.h"
#include "shared_signin/signin_api.h"
#include "signin/signin_log.h"

namespace tovik::signin {

namespace {

// The record from an exchanged session, stored; the session's access token is not kept.
Outcome<bool, SigninError> store_session(const SharedSignin& signin, DeviceLock& lock,
                                         const std::string& ticket) {
    // The caller must already hold the lock, which is passed in so that the client can keep it
    // fresh during the request.
    auto session = exchange_ticket(client_keeping(signin, lock), ticket);
    if (!session)
        return SigninError::from(session.error());
    auto record = SharedRecord::make(session->user_id, session->refresh_token);
    if (!record)
        return SigninError::no_vault();
    // Fresh before the credential-store call, which may take up to its deadline.
    lock.touch();
    if (!store_shared_record(signin.vault, record->to_json()))
        return SigninError::no_vault();
    // Reached only once the record is stored, so success here is true and never false.
    return true;
}

// One lock covers the mint, the exchange and the store, so no other holder of the lock can change
// the record between them. Every return releases it through the guard.
Outcome<bool, SigninError> mint_under_lock(const SharedSignin& signin, const std::string& access) {
    auto lock = acquire_device_lock(signin.dir, signin.lock_timeout);
    if (!lock)
        return SigninError::busy();
    auto ticket = mint_ticket(client_keeping(signin, lock.value()), access);
    if (!ticket)
        return SigninError::from(ticket.error());
    return store_session(signin, lock.value(), ticket.value());
}

Outcome<bool, SigninError> adopt_under_lock(const SharedSignin& signin, const std::string& ticket) {
    auto lock = acquire_device_lock(signin.dir, signin.lock_timeout);
    if (!lock)
        return SigninError::busy();
    return store_session(signin, lock.value(), ticket);
}

// Tests whether the outcome succeeded, not its boolean: a success under "mint" logs "mint: shared
// record written", and a failure logs the step and the error's word.
Outcome<bool, SigninError> logged(std::string_view step, Outcome<bool, SigninError> outcome) {
    std::string message(step);
    message += outcome ? ": shared record written" : ": " + outcome.error().word();
    signin_log(message);
    return outcome;
}

} // namespace

Outcome<bool, SigninError> mint_task(const SharedSignin& signin, const std::string& access) {
    // Trimming only detects blank input, which fails before the lock or the network is touched;
    // the text itself is passed on untrimmed.
    if (trim_unicode_whitespace(access).empty())
        return logged("mint", SigninError::other("bad-token"));
    // The lock is released (the guard ends) before the line is written.
    return logged("mint", mint_under_lock(signin, access));
}

Outcome<bool, SigninError> adopt_task(const SharedSignin& signin, const std::string& ticket) {
    if (trim_unicode_whitespace(ticket).empty())
        return logged("adopt", SigninError::other("bad-ticket"));
    return logged("adopt", adopt_under_lock(signin, ticket));
}

// Has three endings to log, because a success can also mean that there was nothing to remove.
Outcome<bool, SigninError> forget_task(const SharedSignin& signin) {
    auto outcome = sign_out_everywhere(signin);
    if (!outcome)
        signin_log("forget: " + outcome.error().word());
    else
        signin_log(outcome.value() ? "forget: record removed" : "forget: no record");
    return outcome;
}

} // namespace tovik::signin
