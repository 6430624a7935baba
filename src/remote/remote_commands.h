// The four remote-desktop commands. Each call finds the engine anew; nothing is kept between
// calls. The engine's own runs are waited for where the command runs. The elevated runs, which
// wait for a person at the authentication prompt, wait their turn on the caller's elevation queue
// (one for the application), one at a time, and are answered from its thread.
#pragma once

#include "common/result.h"
#include "platform/elevation/elevation_queue.h"
#include "platform/runtime/unique_function.h"
#include "remote/engine_locator.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::remote {

struct RemoteSetup {
    // The compiled-in panel address; it selects the edition.
    std::string panel_url;
    EngineSearch search;
    // Our elevated helper, run through pkexec.
    std::string helper_path;
    // The environment of the programs we start (pkexec, the engine); absent means ours.
    std::optional<std::vector<std::string>> environment;
};

// The setup of this process: the engine and the helper beside `program_path` (our executable),
// the install roots from our environment.
RemoteSetup remote_setup_here(std::string panel_url, std::optional<std::string> program_path);

inline constexpr std::string_view elevation_waiting_text =
    "remote desktop: another elevation is waiting";

// Where an elevated command's answer goes, once: from the elevation thread when its run has
// ended, or at once, where the command runs, when a check refuses it or the queue is full.
using Reply = runtime::UniqueFunction<void(Result<nlohmann::json>)>;

// Has the engine install its service, elevated, and does not wait for the engine.
void rd_start(const RemoteSetup& setup, elevation::ElevationQueue& elevations, Reply reply);
// Hands the engine `password`, elevated, and waits until the engine has ended.
void rd_set_password(const RemoteSetup& setup, const std::string& password,
                     elevation::ElevationQueue& elevations, Reply reply);
// Runs the engine with its new-password switch; its output is not passed on.
Result<nlohmann::json> rd_new_password(const RemoteSetup& setup);
// Whether the engine is installed, and what it reports of itself.
Result<nlohmann::json> rd_info(const RemoteSetup& setup);

} // namespace tovik::remote
