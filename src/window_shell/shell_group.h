// A built-in command group of the shell, called in the group form "plugin:<group>|<command>".
#pragma once

#include "window_shell/command_request.h"

#include <string_view>

namespace tovik::shell {

inline constexpr std::string_view group_marker = "plugin:";

class ShellGroup {
  public:
    virtual ~ShellGroup() = default;
    // Handles `command` and answers through the request's responder, or returns false when the
    // group has no such command.
    virtual bool handle(std::string_view command, CommandRequest& request) = 0;
};

// A group that is present but offers none of its commands to pages of this application.
class EmptyGroup final : public ShellGroup {
  public:
    bool handle(std::string_view, CommandRequest&) override { return false; }
};

} // namespace tovik::shell
