/*
 * Both ways of answering pass through claim(), which hands the router to the first caller at most.
 */
#include "window_shell/responder.h"

namespace tovik::shell {

bool Responder::answered() const {
    if (!state_)
        return true;
    return state_->answered.load();
}

std::shared_ptr<ReplyRouter> Responder::claim() {
    // Reads and sets the flag in one step: of two racing threads, only one sees false.
    if (!state_ || state_->answered.exchange(true))
        return nullptr;
    // Null once the router is gone, yet the answer stays spent.
    return state_->router.lock();
}

void Responder::answer(bool success, nlohmann::json value) {
    if (auto router = claim())
        router->deliver_to_document(state_->label, state_->document,
                                    success ? state_->callback_id : state_->error_id,
                                    std::move(value));
}

void Responder::resolve_text(JsonText value) {
    // A non-null router implies state_ is set.
    if (auto router = claim())
        router->deliver_text_to_document(state_->label, state_->document, state_->callback_id,
                                         std::move(value.text));
}

} // namespace tovik::shell
