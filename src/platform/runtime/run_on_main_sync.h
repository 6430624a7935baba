// Running a function on the main thread and waiting for its result.
#pragma once

#include "platform/runtime/main_loop_poster.h"

#include <future>
#include <memory>
#include <type_traits>
#include <utility>

namespace tovik::runtime {

// Returns f()'s result, computed on the main thread. On the main thread itself f runs inline, so
// main-thread code never waits for itself. Elsewhere the calling thread blocks until the main
// loop has run f; an exception f throws is thrown here, and a main loop that is gone before it
// ran f (the posted function destroyed unrun) shows as std::future_error (broken promise). Do not
// call it from a worker while the main thread waits for that worker.
template <class F> auto run_on_main_sync(MainLoopPoster& poster, F f) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if (poster.on_main_thread())
        return f();
    struct Call {
        F f;
        std::promise<R> promise;
    };
    // Shared, because std::function wants a copyable callable and the promise is move-only.
    auto call = std::make_shared<Call>(Call{std::move(f), {}});
    std::future<R> result = call->promise.get_future();
    poster.post([call] {
        try {
            if constexpr (std::is_void_v<R>) {
                call->f();
                call->promise.set_value();
            } else {
                call->promise.set_value(call->f());
            }
        } catch (...) {
            call->promise.set_exception(std::current_exception());
        }
    });
    return result.get();
}

} // namespace tovik::runtime
