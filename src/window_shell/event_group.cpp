/*
 * Turns a page's `listen` and `unlisten` calls into changes of the EventHub's listener table and
 * answers them through the request's responder. The arguments are checked before the hub is
 * touched, so a rejected call changes nothing. The window label comes from the request, not from
 * the page's arguments, so a page reaches only listeners stored under its own label.
 */
#include "window_shell/event_group.h"

#include <cctype>

namespace tovik::shell {

namespace {

const nlohmann::json* object_args(const CommandRequest& request) {
    const auto* json = std::get_if<nlohmann::json>(&request.args);
    return json && json->is_object() ? json : nullptr;
}

bool valid_event_name(const std::string& name) {
    if (name.empty())
        return false;
    // Unsigned, because std::isalnum has no defined result for a negative char, which a UTF-8 byte
    // can be.
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_'))
            return false;
    return true;
}

} // namespace

bool EventGroup::handle(std::string_view command, CommandRequest& request) {
    if (command != "listen" && command != "unlisten")
        return false;
    const nlohmann::json* args = object_args(request);
    // The empty iterator stands in when there are no arguments and is never compared, since
    // `!args` is tested first.
    auto event = args ? args->find("event") : nlohmann::json::const_iterator{};
    if (!args || event == args->end() || !event->is_string() ||
        !valid_event_name(event->get<std::string>())) {
        request.responder.reject("invalid args `event` for command `" + std::string(command) +
                                 "`: the event name may only hold letters, digits, -, /, : and _");
        return true;
    }
    std::string name = event->get<std::string>();
    if (command == "listen") {
        auto handler = args->find("handler");
        if (handler == args->end() || !handler->is_number_unsigned()) {
            request.responder.reject(
                "invalid args `handler` for command `listen`: expected a callback id");
            return true;
        }
        auto id = hub_.listen(request.window_label, name, handler->get<std::uint32_t>());
        request.responder.resolve(id);
        return true;
    }
    auto event_id = args->find("eventId");
    if (event_id == args->end() || !event_id->is_number_unsigned()) {
        request.responder.reject(
            "invalid args `eventId` for command `unlisten`: expected an event id");
        return true;
    }
    // Resolves with null even when nothing matched, so unlistening twice is no error.
    hub_.unlisten(request.window_label, name, event_id->get<std::uint32_t>());
    request.responder.resolve(nullptr);
    return true;
}

} // namespace tovik::shell
