// The services systemd knows, over the system bus.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tovik::desktop {

struct ServiceUnit {
    std::string name;        // "ssh.service"
    std::string description; // empty for an installed unit that is not loaded
    std::string active_state;
    std::string sub_state;
    std::string file_state; // "enabled", "disabled", "static", "masked", … or empty
};

// Every service unit, by name. Empty when no bus or no systemd answers within `timeout_ms` per
// call: this runs on the event-loop thread. `bus_address` replaces the system bus's address.
std::vector<ServiceUnit> list_services(const std::optional<std::string>& bus_address,
                                       int timeout_ms);

} // namespace tovik::desktop
