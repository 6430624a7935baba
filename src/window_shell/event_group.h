// The event group: pages subscribe to events pushed by native code.
#pragma once

#include "window_shell/event_hub.h"
#include "window_shell/shell_group.h"

namespace tovik::shell {

class EventGroup final : public ShellGroup {
  public:
    explicit EventGroup(EventHub& hub) : hub_(hub) {}
    bool handle(std::string_view command, CommandRequest& request) override;

  private:
    EventHub& hub_;
};

} // namespace tovik::shell
