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

    struct ListenerIds {
        std::uint32_t handler_id; // the page's callback
        std::uint32_t event_id;   // what the page unlistens with
    };
    std::vector<ListenerIds> listeners_for(std::string_view label, std::string_view event) const;
    // The script that runs `listeners` for `event`; empty when there are none.
    static std::string script_for(const std::vector<ListenerIds>& listeners, std::string_view event,
                                  const nlohmann::json& payload);
    // The same for a payload whose keys must reach the page in the order they were written.
    static std::string script_for(const std::vector<ListenerIds>& listeners, std::string_view event,
                                  const nlohmann::ordered_json& payload);
    // The same as arguments for deliver_events_body: the event, its payload and its listeners.
    static nlohmann::json call_item_for(const std::vector<ListenerIds>& listeners,
                                        std::string_view event, nlohmann::json payload);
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

// The body of the function that runs the listeners of the events in its argument `items`, an
// object of call items keyed "0", "1", … in their order.
extern const std::string_view deliver_events_body;

// JSON as a JavaScript expression. Invalid UTF-8 is replaced rather than thrown on.
std::string to_js_literal(const nlohmann::json& value);

} // namespace tovik::shell
