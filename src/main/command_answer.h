// What a command body gives back: its answer now, or the blocking work that produces it.
//
// A body that must wait (a network request, the credential store, an installer) does its checks
// first, where it runs, and then hands the waiting to the blocking pool with after_blocking; the
// dispatcher runs that work on the pool and answers with its outcome from a worker, so no worker
// thread is held while the work waits. A refusal found by the checks is answered at once, however
// busy the blocking pool is. Blocking work that throws is reported as a task that throws is, and
// its call is answered with the runtime's text for it, so the page never waits for ever. A body
// whose answer comes from a thread of its own module instead hands that thread the reply with
// later.
#pragma once

#include "common/quoted_text.h"
#include "common/result.h"
#include "platform/runtime/task_panic.h"
#include "platform/runtime/unique_function.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace tovik::app {

class Answer {
  public:
    // The step after the blocking work, run on a worker.
    using Next = runtime::UniqueFunction<Answer()>;
    // The blocking work, run on the blocking pool; it gives the step that follows.
    using Blocking = runtime::UniqueFunction<Next()>;
    // Answers the call, once, from any thread.
    using Reply = runtime::UniqueFunction<void(Result<nlohmann::json>)>;
    using Start = runtime::UniqueFunction<void(Reply)>;

    Answer(Result<nlohmann::json> now) : now_(std::move(now)) {}
    Answer(nlohmann::json value) : now_(std::move(value)) {}
    Answer(Error error) : now_(std::move(error)) {}
    // An answer already written as JSON text, for answers too large to hold as objects.
    Answer(JsonText text) : text_(std::move(text)) {}
    Answer(Result<JsonText> outcome) {
        if (outcome)
            text_ = std::move(outcome).value();
        else
            now_ = std::move(outcome).error();
    }

    // `work()` runs on the blocking pool and returns the answer: a Result<nlohmann::json> or a
    // Result<JsonText>.
    template <class Work> static Answer after_blocking(Work work) {
        return after_blocking(std::move(work),
                              [](auto outcome) -> Answer { return Answer(std::move(outcome)); });
    }
    // `work()` runs on the blocking pool; `finish(its result)` then runs on a worker and gives
    // the answer (or hands on more blocking work). `work` may return void.
    template <class Work, class Finish> static Answer after_blocking(Work work, Finish finish) {
        Answer answer;
        answer.blocking_ = [work = std::move(work), finish = std::move(finish)]() mutable -> Next {
            return runtime::run_or_panic(
                [&]() -> Next {
                    if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
                        work();
                        return
                            [finish = std::move(finish)]() mutable -> Answer { return finish(); };
                    } else {
                        return [finish = std::move(finish), value = work()]() mutable -> Answer {
                            return finish(std::move(value));
                        };
                    }
                },
                [](std::string text) -> Next {
                    return [text = std::move(text)]() -> Answer { return Error::message(text); };
                });
        };
        return answer;
    }

    // `start(reply)` runs at once, where the body ran, and passes `reply` to whoever gives the
    // answer; nothing of the runtime waits for it. A reply dropped unanswered leaves the call
    // without an answer, as a task that throws.
    static Answer later(Start start) {
        Answer answer;
        answer.later_ = std::move(start);
        return answer;
    }

    // True when the answer is here; otherwise take_later() gives the start of an answer that
    // comes later, if there is one, and take_blocking() the work to run.
    bool ready() const { return now_.has_value() || text_.has_value(); }
    // A ready answer written as text: take_text() gives it; otherwise take_now().
    bool is_text() const { return text_.has_value(); }
    JsonText take_text() && { return std::move(*text_); }
    bool comes_later() const { return static_cast<bool>(later_); }
    Result<nlohmann::json> take_now() && { return std::move(*now_); }
    Blocking take_blocking() && { return std::move(blocking_); }
    Start take_later() && { return std::move(later_); }

  private:
    Answer() = default;
    std::optional<Result<nlohmann::json>> now_;
    std::optional<JsonText> text_;
    Blocking blocking_;
    Start later_;
};

} // namespace tovik::app
