/*
 * Passes its arguments unchanged to the process library's text capture, which does the starting,
 * waiting and decoding.
 */
#include "system_monitor/program_runner.h"

#include "platform/process/run_capture.h"

namespace tovik::system_monitor {

std::string run_capture(const std::string& program, const std::vector<std::string>& args,
                        const std::optional<std::vector<std::string>>& environment) {
    return process::run_capture_text(program, args, environment);
}

} // namespace tovik::system_monitor
