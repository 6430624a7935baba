// The start-up sign-in: once per process, before any window, renew the shared record and mint a
// hand-off ticket with the fresh session. Whatever happens, start-up goes on.
#pragma once

#include "shared_signin/shared_signin.h"

#include <optional>
#include <string>

namespace tovik::signin {

struct StartOutcome {
    // "no-record", "refused", "offline", "busy" or "no-vault"; nothing after a hand-off.
    std::optional<std::string> reason;
    // The hand-off address (the minted ticket and the start address's path) after a hand-off:
    // an edition that shows its panel opens it once, in place of the start address.
    std::optional<std::string> handoff_url;
};

// Steps 3 to 11 of the flow on `signin`: the marker's stamp into last_signed_out_at() before the
// lock, then under the lock the record, the refresh, the renewed record and the mint. Holds no
// lock when it returns.
StartOutcome run_start_flow(const SharedSignin& signin, const std::string& start_address);

// The log line of an outcome, without the prefix.
std::string start_log_message(const StartOutcome& outcome);

// The whole start: "start: off" when the shared sign-in is off, otherwise the flow with this
// process's handle and its one log line (which never holds the ticket). The hand-off address
// when there was one.
std::optional<std::string> start_shared_signin(const std::string& start_address);

} // namespace tovik::signin
