// The system monitor's runner for the helper programs it reads (nvidia-smi): run to the end,
// standard input closed, standard output as text with ill-formed UTF-8 replaced. A program that
// cannot be started gives "", and the exit code and standard error are not looked at.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tovik::system_monitor {

std::string run_capture(const std::string& program, const std::vector<std::string>& args,
                        const std::optional<std::vector<std::string>>& environment = {});

} // namespace tovik::system_monitor
