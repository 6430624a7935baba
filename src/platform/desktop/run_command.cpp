#include "platform/desktop/run_command.h"

#include "platform/process/spawn.h"
#include "platform/sysinfo/bounded_read.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovik::desktop {

namespace {

// Only a text with "/" in it is a path: a bare word is a program's name, even where the current
// folder holds something of that name.
bool names_existing_path(const std::string& text) {
    struct stat info {};
    return text.find('/') != std::string::npos && ::stat(text.c_str(), &info) == 0;
}

// A program named by its path is run, as a run box does; xdg-open would only show it as a file.
// Only a real program counts (a binary or a script with its interpreter line): a document on a
// file system that marks every file executable is still opened.
bool names_program_file(const std::string& text) {
    struct stat info {};
    if (text.find('/') == std::string::npos || ::stat(text.c_str(), &info) != 0 ||
        !S_ISREG(info.st_mode) || ::access(text.c_str(), X_OK) != 0)
        return false;
    const auto head = sysinfo::read_bounded(text, 4);
    return head && (head->starts_with("\177ELF") || head->starts_with("#!"));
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
    if (names_program_file(whole))
        return RunPlan{whole, {}};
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
    // The program lives on by itself: the signals of our terminal or session are not its own.
    options.new_session = true;
    TRY_ASSIGN(process::ChildProcess child, process::spawn(options));
    child.detach();
    return Ok{};
}

} // namespace tovik::desktop
