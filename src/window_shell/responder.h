// The answer channel of one page call. It answers at most once, from any thread; an answer that
// arrives after the shell has gone, or after its webview has moved on to another document, is
// dropped.
#pragma once

#include "common/quoted_text.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tovik::shell {

class ReplyRouter {
  public:
    virtual ~ReplyRouter() = default;
    // Sends the answer to the page; callable from any thread.
    virtual void deliver(const std::string& label, std::uint32_t callback_id,
                         nlohmann::json value) = 0;
    // The same, for a call that came from `document` of the webview: the shell drops it once the
    // webview shows another document. Routers that know no documents send it as it is.
    virtual void deliver_to_document(const std::string& label, std::uint64_t document,
                                     std::uint32_t callback_id, nlohmann::json value) {
        (void)document;
        deliver(label, callback_id, std::move(value));
    }
    // The same for an answer already written as JSON text. Routers that only take values read
    // it back into one.
    virtual void deliver_text_to_document(const std::string& label, std::uint64_t document,
                                          std::uint32_t callback_id, std::string json_text) {
        deliver_to_document(label, document, callback_id, nlohmann::json::parse(json_text));
    }
};

class Responder {
  public:
    Responder() = default;
    Responder(std::weak_ptr<ReplyRouter> router, std::string label, std::uint32_t callback_id,
              std::uint32_t error_id, std::uint64_t document = 0)
        : state_(std::make_shared<State>(std::move(router), std::move(label), callback_id, error_id,
                                         document)) {}

    void resolve(nlohmann::json value) { answer(true, std::move(value)); }
    void resolve_text(JsonText value);
    void reject(std::string_view text) { answer(false, nlohmann::json(std::string(text))); }
    bool answered() const;

  private:
    struct State {
        State(std::weak_ptr<ReplyRouter> r, std::string l, std::uint32_t callback,
              std::uint32_t error, std::uint64_t doc)
            : router(std::move(r)), label(std::move(l)), callback_id(callback), error_id(error),
              document(doc) {}
        std::weak_ptr<ReplyRouter> router;
        std::string label;
        std::uint32_t callback_id;
        std::uint32_t error_id;
        std::uint64_t document;
        std::atomic<bool> answered{false};
    };
    // The router to answer through, when this is the first answer and the shell is still there.
    std::shared_ptr<ReplyRouter> claim();
    void answer(bool success, nlohmann::json value);
    std::shared_ptr<State> state_;
};

} // namespace tovik::shell
