// How long the start-up sign-in delays start-up, with the client's own limits: an origin that
// refuses connections, a server that never answers, one that answers at once, and no record.
// Needs a session bus with a Secret Service (run it inside scripts/test-session.sh's set-up).
#include "platform/process/testing/temp_dir.h"
#include "shared_signin/credential_store.h"
#include "shared_signin/testing/https_test_server.h"
#include "signin/startup_signin.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unistd.h>
#include <vector>

using namespace tovik::signin;

namespace {

// Sorts its own copy, so the caller's order stays as it was. The list must not be empty. An even
// count gives the upper of the two middle values: for four values, index 2.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main() {
    testing::TestCertificate certificate;
    testing::HttpsTestServer server(certificate);
    if (!certificate.ok() || !server.valid()) {
        std::fprintf(stderr, "no test server\n");
        return 1;
    }
    server.script("/api/auth/refresh",
                  {.body = R"({"token":"access","refreshToken":"renewed-token-0123456"})"});
    server.script("/api/sso/ticket", {.body = R"({"ticket":"ticket-0123456789abcdef"})"});
    // The last scenario's origin ends in /never, so a client that appends /api/auth/refresh to it
    // meets this entry, while the plain origin gets the immediate answers above.
    server.script("/never/api/auth/refresh", {.head_delay = testing::kForever});
    tovik::process::testing::TempDir scratch;
    // The process id in the service name keeps the records of two runs at the same time apart.
    const auto vault = SigninVault::for_service("io.tovik.bench." + std::to_string(::getpid()));

    struct Scenario {
        const char* name;
        std::string origin;
        bool record;
    };
    const Scenario scenarios[] = {
        {"no record", server.origin(), false},
        {"hand-off", server.origin(), true},
        {"origin refusing connections", "https://127.0.0.1:9", true},
        {"server that never answers", server.origin() + "/never", true},
    };
    std::printf("%-30s %12s\n", "start-up sign-in", "median ms");
    for (const auto& scenario : scenarios) {
        std::vector<double> times;
        // Each round first deletes the record, so nothing stored or renewed in the round before
        // carries over. With three rounds a single slow one drops out: 12, 300 and 11 ms give 12.
        for (int round = 0; round < 3; ++round) {
            (void)delete_shared_record(vault);
            if (scenario.record)
                (void)store_shared_record(
                    vault, SharedRecord::make("u", "refresh-token-0123456")->to_json());
            // Only the origin and the CA file are replaced; the time limits stay as http_client()
            // sets them, and they are what is being measured.
            HttpClient client = http_client();
            client.origin = scenario.origin;
            client.ca_file = certificate.cert();
            SharedSignin signin{vault, SigninDir{scratch.path() + "/signin", false}, kLockTimeout,
                                client};
            // The clock starts after the record is stored and the client built, so neither counts.
            auto started = std::chrono::steady_clock::now();
            auto outcome = run_start_flow(signin, "https://app.tovik.io/app/terminal");
            times.push_back(std::chrono::duration<double, std::milli>(
                                std::chrono::steady_clock::now() - started)
                                .count());
            // One outcome per scenario goes to stderr, which shows the path taken and leaves the
            // table on stdout intact.
            if (round == 0)
                std::fprintf(stderr, "%s: %s\n", scenario.name, start_log_message(outcome).c_str());
        }
        std::printf("%-30s %12.1f\n", scenario.name, median(times));
    }
    (void)delete_shared_record(vault);
    // The status is 0 whatever the outcomes were.
    return 0;
}
