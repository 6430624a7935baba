/*
 * Keeps the listeners of each webview label and turns an event into what runs them in the page.
 * listen() issues the id that unlisten() later needs; to send an event, a caller takes the ids
 * from listeners_for() and passes them to script_for() for script text, or to call_item_for() for
 * an item of deliver_events_body. Those builders are static and work on copied ids, so they touch
 * no hub state. The listener map has no lock, so calls on one hub must not overlap when one of
 * them changes it.
 */
#include "window_shell/event_hub.h"

#include "common/quoted_text.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace tovik::shell {

namespace {

// Recurses through objects and arrays so that every string, keys included, goes through
// append_js_string() and only the other types reach dump(). [1,[true,null]] comes out just so,
// without spaces.
void append_js_value(std::string& out, const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::string:
        append_js_string(out, value.get_ref<const std::string&>());
        return;
    case nlohmann::json::value_t::object: {
        out.push_back('{');
        bool first = true;
        for (const auto& [key, item] : value.items()) {
            if (!first)
                out.push_back(',');
            first = false;
            append_js_string(out, key);
            out.push_back(':');
            append_js_value(out, item);
        }
        out.push_back('}');
        return;
    }
    case nlohmann::json::value_t::array: {
        out.push_back('[');
        bool first = true;
        for (const auto& item : value) {
            if (!first)
                out.push_back(',');
            first = false;
            append_js_value(out, item);
        }
        out.push_back(']');
        return;
    }
    default:
        // Numbers, booleans, null and the rest print the same in JSON and JavaScript.
        out += value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
        return;
    }
}

} // namespace

std::string to_js_literal(const nlohmann::json& value) {
    std::string out;
    append_js_value(out, value);
    return out;
}

std::uint32_t EventHub::listen(std::string_view label, std::string_view event,
                               std::uint32_t handler_id) {
    auto& list = listeners_[std::string(label)];
    // One counter serves all labels and forget() does not reset it, so an id kept from an earlier
    // document does not name a listener of the next one.
    std::uint32_t id = next_event_id_++;
    list.push_back(Listener{std::string(event), id, handler_id});
    return id;
}

void EventHub::unlisten(std::string_view label, std::string_view event, std::uint32_t event_id) {
    auto it = listeners_.find(label);
    if (it == listeners_.end())
        return;
    // Id and event name must both match: a right id under a wrong name removes nothing. The list
    // stays in the map even when emptied.
    std::erase_if(it->second, [&](const Listener& listener) {
        return listener.event_id == event_id && listener.event == event;
    });
}

void EventHub::forget(std::string_view label) {
    auto it = listeners_.find(label);
    if (it != listeners_.end())
        listeners_.erase(it);
}

std::vector<EventHub::ListenerIds> EventHub::listeners_for(std::string_view label,
                                                           std::string_view event) const {
    // Filled in order of registration, which becomes the order the callbacks run in.
    std::vector<ListenerIds> out;
    auto it = listeners_.find(label);
    if (it == listeners_.end())
        return out;
    for (const auto& listener : it->second)
        if (listener.event == event)
            out.push_back({listener.handler_id, listener.event_id});
    return out;
}

// A listener that throws keeps neither the later listeners nor the later events of the batch
// from running; its error still reaches the page's console, from a task of its own.
std::string EventHub::script_for(const std::vector<ListenerIds>& listeners, std::string_view event,
                                 const nlohmann::json& payload) {
    if (listeners.empty())
        return {};
    // For a listener with handler 7 and event id 1 the loop adds
    // runCallback(7,{event:e,id:1,payload:p}). All listeners are handed the same `p`.
    std::string script = "(function(e,p){var I=window.__TOVIK_INTERNALS__;if(!I)return;";
    for (const auto& listener : listeners)
        script += "try{I.runCallback(" + std::to_string(listener.handler_id) +
                  ",{event:e,id:" + std::to_string(listener.event_id) +
                  ",payload:p})}catch(x){setTimeout(function(){throw x})}";
    // The payload is written once however many listeners there are, straight into the script.
    script += "})(";
    append_js_string(script, event);
    script.push_back(',');
    append_js_value(script, payload);
    script += ");";
    return script;
}

std::string EventHub::script_for(const std::vector<ListenerIds>& listeners, std::string_view event,
                                 const nlohmann::ordered_json& payload) {
    // Built with a null payload, the script ends in `null);`. Those six characters are cut off and
    // the ordered payload takes their place, because a plain nlohmann::json would sort the keys:
    // {"b":1,"a":2} would reach the page with a first.
    std::string script = script_for(listeners, event, nlohmann::json(nullptr));
    if (script.empty())
        return script;
    // JSON written as ASCII is a JavaScript expression, and an object literal keeps its order.
    script.resize(script.size() - std::string_view("null);").size());
    script += payload.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
    script += ");";
    return script;
}

nlohmann::json EventHub::call_item_for(const std::vector<ListenerIds>& listeners,
                                       std::string_view event, nlohmann::json payload) {
    // Starts as an object so that an empty list gives {} rather than null. Handler 7 with event id
    // 1 becomes "l":{"0":{"h":7,"i":1}}.
    nlohmann::json ids = nlohmann::json::object();
    for (std::size_t i = 0; i < listeners.size(); ++i)
        ids[std::to_string(i)] = {{"h", listeners[i].handler_id}, {"i", listeners[i].event_id}};
    return {{"e", event}, {"p", std::move(payload)}, {"l", std::move(ids)}};
}

// Keys that are array indices enumerate in ascending order, which keeps the events in theirs.
const std::string_view deliver_events_body =
    "var I=window.__TOVIK_INTERNALS__;if(!I)return;"
    "for(var k in items){var m=items[k];for(var j in m.l){"
    "try{I.runCallback(m.l[j].h,{event:m.e,id:m.l[j].i,payload:m.p})}"
    "catch(x){setTimeout(function(){throw x})}}}";

std::vector<std::string> EventHub::labels_listening(std::string_view event) const {
    std::vector<std::string> out;
    // A label whose last listener was removed still has an empty list here, so the lists are
    // searched rather than the keys taken.
    for (const auto& [label, list] : listeners_)
        if (std::any_of(list.begin(), list.end(),
                        [&](const Listener& listener) { return listener.event == event; }))
            out.push_back(label);
    return out;
}

} // namespace tovik::shell
