// The command table: every command the pages may call, with its arguments in decoding order,
// where it runs, and its body. The edition is the compiled-in panel address, passed in so that
// one test binary can check all four editions.
#pragma once

#include "main/dispatcher.h"

#include <string>
#include <string_view>
#include <vector>

namespace tovik::shell {
class StateRegistry;
}

namespace tovik::app {

// The managed states of an edition, registered by the setup hook.
void register_managed_states(shell::StateRegistry& states, std::string_view panel_url);

std::vector<Command> command_table(std::string panel_url);

} // namespace tovik::app
