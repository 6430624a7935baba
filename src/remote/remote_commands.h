// The four remote-desktop commands. The companion keeps no state: each call finds the engine
// anew, runs it or has it run elevated, and waits for its child processes itself, so it holds
// the worker thread it runs on until they have ended.
#pragma once

#include "common/result.h"
#include "remote/engine_locator.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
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

// Has the engine install its service, elevated, and does not wait for the engine.
Result<nlohmann::json> rd_start(const RemoteSetup& setup);
// Hands the engine `password`, elevated, and waits until the engine has ended.
Result<nlohmann::json> rd_set_password(const RemoteSetup& setup, const std::string& password);
// Runs the engine with its new-password switch; its output is not passed on.
Result<nlohmann::json> rd_new_password(const RemoteSetup& setup);
// Whether the engine is installed, and what it reports of itself.
Result<nlohmann::json> rd_info(const RemoteSetup& setup);

} // namespace tovik::remote
