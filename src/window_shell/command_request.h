// An admitted call of one of the application's own commands, as the dispatcher receives it.
#pragma once

#include "window_shell/page_call.h"
#include "window_shell/responder.h"

#include <functional>
#include <string>
#include <vector>

namespace tovik::manifest {
struct AclGrant;
}

namespace tovik::shell {

class Shell;

struct CommandRequest {
    std::string command;
    CallArgs args;
    std::string window_label;
    Shell* shell = nullptr;
    Responder responder;
    std::vector<const manifest::AclGrant*> grants;
};

// Takes the request (moving from it) and answers through its responder, now or later; or returns
// false, leaving the request alone, when no command bears the name.
using InvokeHandler = std::function<bool(CommandRequest& request)>;

} // namespace tovik::shell
