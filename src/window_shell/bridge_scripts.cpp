#include "window_shell/bridge_scripts.h"

#include "window_shell/embedded_js.h" // generated

namespace tovik::shell {

namespace {
std::string fill(std::string text, std::string_view name, std::string_view value) {
    for (std::size_t at = text.find(name); at != std::string::npos;
         at = text.find(name, at + value.size()))
        text.replace(at, name.size(), value);
    return text;
}
} // namespace

std::string bridge_isolated_script(std::string_view invoke_key) {
    std::string text = fill(std::string(embedded_js::bridge_isolated), "@INVOKE_KEY@", invoke_key);
    text = fill(std::move(text), "@CHANNEL@", bridge_channel);
    return fill(std::move(text), "@REQUEST_EVENT@", bridge_request_event);
}

std::string bridge_page_script() {
    return fill(std::string(embedded_js::bridge_main), "@REQUEST_EVENT@", bridge_request_event);
}

} // namespace tovik::shell
