#include "signin/console_modes.h"

#include "shared_signin/sign_out.h"

#include <algorithm>

namespace tovik::signin {

std::optional<ConsoleMode> console_mode(const std::vector<std::string>& args) {
    auto has = [&](std::string_view option) {
        return std::find(args.begin(), args.end(), option) != args.end();
    };
    if (has("--tovik-signin-state"))
        return ConsoleMode::State;
    if (has("--tovik-signout"))
        return ConsoleMode::SignOut;
    return std::nullopt;
}

int run_console_mode(ConsoleMode mode, const SharedSignin& signin, std::FILE* out, std::FILE* err) {
    if (mode == ConsoleMode::State) {
        auto record = load_shared_record(signin.vault);
        bool signed_in = record && record->has_value();
        std::fprintf(out, "shared sign-in: %s\n", signed_in ? "signed in" : "signed out");
        std::fflush(out);
        return 0;
    }
    auto outcome = sign_out_everywhere(signin);
    if (!outcome) {
        std::fprintf(err, "shared sign-in: sign-out failed (%s)\n", outcome.error().word().c_str());
        std::fflush(err);
        return 2;
    }
    std::fprintf(out, "shared sign-in: signed out (%s)\n",
                 outcome.value() ? "record removed" : "no record");
    std::fflush(out);
    return 0;
}

} // namespace tovik::signin
