// Listeners registered by pages through the event group, per webview. A document's handler ids
// die with the document, so a new document starts with none.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::shell {

class EventHub {
  public:
    std::uint32_t listen(std::string_view label, std::string_view event, std::uint32_t handler_id);
    void unlisten(std::string_view label, std::string_view event, std::uint32_t event_id);
    void forget(std::string_view label);

    // The script that runs the listeners of `label` for `event`; empty when there are none.
    std::string script_for(std::string_view label, std::string_view event,
                           const nlohmann::json& payload) const;
    // The labels with at least one listener for `event`.
    std::vector<std::string> labels_listening(std::string_view event) const;

  private:
    struct Listener {
        std::string event;
        std::uint32_t event_id;
        std::uint32_t handler_id;
    };
    std::map<std::string, std::vector<Listener>, std::less<>> listeners_;
    std::uint32_t next_event_id_ = 1;
};

// JSON as a JavaScript expression. Invalid UTF-8 is replaced rather than thrown on.
std::string to_js_literal(const nlohmann::json& value);

} // namespace tovik::shell
