// An admitted call of one of the application's own commands, as the dispatcher receives it.
#pragma once

#include "url/url.h"
#include "window_shell/page_call.h"
#include "window_shell/responder.h"

#include <cstdint>
#include <functional>
#include <optional>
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
    // The calling document as admission saw it: its committed address and its number in the
    // window. A body that runs later still judges the caller by these, never by what the window
    // shows by then. No address: a request made by a test, which no page check admits.
    std::optional<url::Url> caller;
    std::uint64_t document = 0;
    Shell* shell = nullptr;
    Responder responder;
    std::vector<const manifest::AclGrant*> grants;
};

// Takes the request (moving from it) and answers through its responder, now or later; or returns
// false, leaving the request alone, when no command bears the name.
using InvokeHandler = std::function<bool(CommandRequest& request)>;

} // namespace tovik::shell
