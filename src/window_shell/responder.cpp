#include "window_shell/responder.h"

namespace tovik::shell {

bool Responder::answered() const {
    if (!state_)
        return true;
    return state_->answered.load();
}

void Responder::answer(bool success, nlohmann::json value) {
    if (!state_)
        return;
    if (state_->answered.exchange(true))
        return;
    if (auto router = state_->router.lock())
        router->deliver_to_document(state_->label, state_->document,
                                    success ? state_->callback_id : state_->error_id,
                                    std::move(value));
}

void Responder::resolve_text(JsonText value) {
    if (!state_ || state_->answered.exchange(true))
        return;
    if (auto router = state_->router.lock())
        router->deliver_text_to_document(state_->label, state_->document, state_->callback_id,
                                         std::move(value.text));
}

} // namespace tovik::shell
