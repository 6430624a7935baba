#include "window_shell/bridge_scripts.h"

#include "common/text_fill.h"
#include "window_shell/embedded_js.h" // generated
#include "window_shell/page_call.h"

namespace tovik::shell {

std::string bridge_isolated_script(std::string_view invoke_key) {
    std::string text =
        fill_placeholder(std::string(embedded_js::bridge_isolated), "@INVOKE_KEY@", invoke_key);
    text = fill_placeholder(std::move(text), "@CHANNEL@", bridge_channel);
    text = fill_placeholder(std::move(text), "@MAX_CALL_LENGTH@", std::to_string(max_call_length));
    text =
        fill_placeholder(std::move(text), "@CALL_PIECE_LENGTH@", std::to_string(call_piece_length));
    return fill_placeholder(std::move(text), "@REQUEST_EVENT@", bridge_request_event);
}

std::string bridge_page_script() {
    return fill_placeholder(std::string(embedded_js::bridge_main), "@REQUEST_EVENT@",
                            bridge_request_event);
}

} // namespace tovik::shell
