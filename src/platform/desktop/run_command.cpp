#include "platform/desktop/run_command.h"

#include "platform/process/spawn.h"

#include <glib.h>
#include <sys/stat.h>

namespace tovik::desktop {

namespace {

bool names_existing_path(const std::string& text) {
    struct stat info {};
    return ::stat(text.c_str(), &info) == 0;
}

bool is_uri(const std::string& text) {
    char* scheme = g_uri_parse_scheme(text.c_str());
    const bool found = scheme != nullptr;
    g_free(scheme);
    return found;
}

} // namespace

Result<RunPlan> plan_run(std::string_view text) {
    const std::string whole(text);
    if (names_existing_path(whole) || is_uri(whole))
        return RunPlan{"xdg-open", {whole}};
    int count = 0;
    char** words = nullptr;
    GError* error = nullptr;
    if (!g_shell_parse_argv(whole.c_str(), &count, &words, &error)) {
        std::string message = error != nullptr ? error->message : "cannot parse the command";
        g_clear_error(&error);
        return Error::message(std::move(message));
    }
    RunPlan plan;
    plan.program = words[0];
    for (int i = 1; i < count; ++i)
        plan.args.emplace_back(words[i]);
    g_strfreev(words);
    return plan;
}

Result<void> start_detached(const RunPlan& plan,
                            const std::optional<std::vector<std::string>>& environment) {
    process::SpawnOptions options;
    options.program = plan.program;
    options.args = plan.args;
    options.environment = environment;
    options.stdin_mode = process::StdinMode::Null;
    options.output = process::OutputMode::Null;
    TRY_ASSIGN(process::ChildProcess child, process::spawn(options));
    child.detach();
    return Ok{};
}

} // namespace tovik::desktop
