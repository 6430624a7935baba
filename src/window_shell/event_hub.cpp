#include "window_shell/event_hub.h"

#include <algorithm>

namespace tovik::shell {

std::string to_js_literal(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::uint32_t EventHub::listen(std::string_view label, std::string_view event,
                               std::uint32_t handler_id) {
    auto& list = listeners_[std::string(label)];
    std::uint32_t id = next_event_id_++;
    list.push_back(Listener{std::string(event), id, handler_id});
    return id;
}

void EventHub::unlisten(std::string_view label, std::string_view event, std::uint32_t event_id) {
    auto it = listeners_.find(label);
    if (it == listeners_.end())
        return;
    std::erase_if(it->second, [&](const Listener& listener) {
        return listener.event_id == event_id && listener.event == event;
    });
}

void EventHub::forget(std::string_view label) {
    auto it = listeners_.find(label);
    if (it != listeners_.end())
        listeners_.erase(it);
}

std::string EventHub::script_for(std::string_view label, std::string_view event,
                                 const nlohmann::json& payload) const {
    auto it = listeners_.find(label);
    if (it == listeners_.end())
        return {};
    std::string calls;
    for (const auto& listener : it->second) {
        if (listener.event != event)
            continue;
        calls += "I.runCallback(" + std::to_string(listener.handler_id) +
                 ",{event:e,id:" + std::to_string(listener.event_id) + ",payload:p});";
    }
    if (calls.empty())
        return {};
    // The payload is written once however many listeners there are.
    return "(function(e,p){var I=window.__TOVIK_INTERNALS__;if(!I)return;" + calls + "})(" +
           to_js_literal(nlohmann::json(std::string(event))) + "," + to_js_literal(payload) + ");";
}

std::vector<std::string> EventHub::labels_listening(std::string_view event) const {
    std::vector<std::string> out;
    for (const auto& [label, list] : listeners_)
        if (std::any_of(list.begin(), list.end(),
                        [&](const Listener& listener) { return listener.event == event; }))
            out.push_back(label);
    return out;
}

} // namespace tovik::shell
