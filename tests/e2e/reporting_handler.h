// An invoke handler for end-to-end tests that run the real dispatcher: pages report through
// tovik_app_ready, which is answered here and never reaches the dispatcher's own-page rule.
#pragma once

#include "window_shell/command_request.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <utility>
#include <variant>

namespace tovik::testing {

using ReportSink = std::function<void(const std::string& label, const nlohmann::json& message)>;

// tovik_app_ready's message goes to `record` with the calling window, and the call resolves to
// null; every other command goes to `next`.
inline shell::InvokeHandler reporting_to(ReportSink record, shell::InvokeHandler next) {
    return [record = std::move(record), next = std::move(next)](shell::CommandRequest& request) {
        if (request.command != "tovik_app_ready")
            return next(request);
        const auto* message = std::get_if<nlohmann::json>(&request.args);
        record(request.window_label, message ? *message : nlohmann::json());
        request.responder.resolve(nullptr);
        return true;
    };
}

} // namespace tovik::testing
