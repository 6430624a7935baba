// Where a session's output goes: the webview that started it, and no other, since terminal
// output may hold secrets and other windows may show remote pages.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string_view>

namespace tovik::terminal {

class SessionEvents {
  public:
    virtual ~SessionEvents() = default;
    // "pty-data" {"data", "id"} and "pty-exit" {"id"}. Called from the session's reader thread;
    // it must neither block nor wait for the main thread, which may be waiting for the reader.
    // `delivered`, when given, runs once the page has consumed the event (or can no longer).
    virtual void emit(std::string_view event, nlohmann::json payload,
                      std::function<void()> delivered) = 0;
};

} // namespace tovik::terminal
