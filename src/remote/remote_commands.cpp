#include "remote/remote_commands.h"

#include "common/unicode_trim.h"
#include "common/utf8.h"
#include "platform/elevation/elevated_run.h"
#include "platform/process/run_capture.h"
#include "platform/runtime/task_panic.h"
#include "remote/engine_info.h"
#include "remote/helper_request.h"
#include "remote/password_rule.h"
#include "remote/remote_gate.h"

#include <filesystem>
#include <memory>

namespace tovik::remote {

namespace {

constexpr std::string_view engine_not_installed_text = "engine not installed";

Error engine_not_installed() {
    return Error::message(std::string(engine_not_installed_text));
}

Result<void> require_remote_desktop_app(const RemoteSetup& setup) {
    if (!is_remote_desktop_app(setup.panel_url))
        return Error::message(std::string(not_remote_desktop_text));
    return Ok{};
}

// The engine's standard output, decoded and trimmed; its exit status and its standard error do
// not matter.
Result<std::string> run_engine(const RemoteSetup& setup, const std::string& engine,
                               std::string_view engine_switch) {
    TRY_ASSIGN(
        const std::string output,
        process::run_capture_stdout(engine, {std::string(engine_switch)}, setup.environment));
    return std::string(trim_unicode_whitespace(decode_utf8_lossy(output)));
}

// The helper finds the engine again itself, beside its own executable: it never runs a path the
// caller gave it, so the administrator who approves it knows what will run. So the elevated
// commands look for the engine there too, and an engine found only under an install root is not
// one they can run.
Result<void> require_engine_beside_helper(const RemoteSetup& setup) {
    if (!find_engine_beside(setup.helper_path))
        return engine_not_installed();
    return Ok{};
}

// The run waits its turn on the elevation thread and answers from there; a full queue is
// answered at once.
void queue_elevated_run(const RemoteSetup& setup, HelperRequest request,
                        elevation::ElevationQueue& elevations, Reply reply) {
    // The reply stays here until the queue has taken the run, so that a refusal can use it.
    auto shared_reply = std::make_shared<Reply>(std::move(reply));
    const bool queued = elevations.submit([setup, request = std::move(request), shared_reply] {
        // A run that throws is answered too, as blocking work that throws is.
        auto outcome = runtime::run_or_panic(
            [&]() -> Result<void> {
                return elevation::run_elevated(
                    {setup.helper_path, encode_helper_request(request), setup.environment});
            },
            [](const std::string& text) -> Result<void> { return Error::message(text); });
        if (outcome)
            (*shared_reply)(nlohmann::json(nullptr));
        else
            (*shared_reply)(std::move(outcome).error());
    });
    if (!queued)
        (*shared_reply)(Error::message(std::string(elevation_waiting_text)));
}

} // namespace

RemoteSetup remote_setup_here(std::string panel_url, std::optional<std::string> program_path) {
    namespace fs = std::filesystem;
    std::string helper;
    if (program_path)
        helper = (fs::path(*program_path).parent_path() / helper_file_name).string();
    if (!fs::path(helper).is_absolute())
        helper = (fs::path(TOVIK_REMOTE_INSTALLED_BINDIR) / helper_file_name).string();
    return {std::move(panel_url), engine_search_here(std::move(program_path)), std::move(helper),
            std::nullopt};
}

void rd_start(const RemoteSetup& setup, elevation::ElevationQueue& elevations, Reply reply) {
    if (auto gate = require_remote_desktop_app(setup); !gate)
        return reply(std::move(gate).error());
    if (auto engine = require_engine_beside_helper(setup); !engine)
        return reply(std::move(engine).error());
    queue_elevated_run(setup, {ElevatedTask::InstallService, {}}, elevations, std::move(reply));
}

void rd_set_password(const RemoteSetup& setup, const std::string& password,
                     elevation::ElevationQueue& elevations, Reply reply) {
    if (auto gate = require_remote_desktop_app(setup); !gate)
        return reply(std::move(gate).error());
    if (!password_acceptable(password))
        return reply(Error::message(std::string(bad_password_text)));
    if (auto engine = require_engine_beside_helper(setup); !engine)
        return reply(std::move(engine).error());
    queue_elevated_run(setup, {ElevatedTask::SetPassword, password}, elevations, std::move(reply));
}

Result<nlohmann::json> rd_new_password(const RemoteSetup& setup) {
    TRY_VOID(require_remote_desktop_app(setup));
    const auto engine = find_engine(setup.search);
    if (!engine)
        return engine_not_installed();
    TRY_VOID(run_engine(setup, *engine, "--tovik-new-password"));
    return nlohmann::json(nullptr);
}

Result<nlohmann::json> rd_info(const RemoteSetup& setup) {
    TRY_VOID(require_remote_desktop_app(setup));
    const auto engine = find_engine(setup.search);
    if (!engine)
        return nlohmann::json{{"installed", false}};
    TRY_ASSIGN(const std::string output, run_engine(setup, *engine, "--tovik-info"));
    return information_result(output);
}

} // namespace tovik::remote
