// A move-only type-erased callable, for tasks that own what they capture (std::function needs
// copyable callables; std::move_only_function is C++23).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace tovik::runtime {

template <class Signature> class UniqueFunction;

// Holds one callable on the heap behind the virtual Base, so two callables of different types fit
// the same Signature. A move hands over the pointer and leaves the callable where it is; the
// source is then empty.
template <class R, class... Args> class UniqueFunction<R(Args...)> {
  public:
    UniqueFunction() = default;
    // Left implicit so that `f = nullptr` compiles: it makes an empty function and move-assigns
    // it, which destroys the callable held before.
    UniqueFunction(std::nullptr_t) {}
    template <class F>
    requires(!std::is_same_v<std::decay_t<F>, UniqueFunction> &&
             std::is_invocable_r_v<R, std::decay_t<F>&, Args...>) UniqueFunction(F&& f)
        : impl_(std::make_unique<Impl<std::decay_t<F>>>(std::forward<F>(f))) {}

    UniqueFunction(UniqueFunction&&) noexcept = default;
    UniqueFunction& operator=(UniqueFunction&&) noexcept = default;
    UniqueFunction(const UniqueFunction&) = delete;
    UniqueFunction& operator=(const UniqueFunction&) = delete;

    explicit operator bool() const { return impl_ != nullptr; }
    R operator()(Args... args) {
        // Without this check an empty function would call through a null pointer.
        if (!impl_)
            throw std::bad_function_call();
        return impl_->call(std::forward<Args>(args)...);
    }

  private:
    struct Base {
        virtual ~Base() = default;
        // A virtual method cannot be a template, so arguments travel as Args&&. A by-value
        // std::unique_ptr parameter arrives here as an rvalue reference and is moved on, not
        // copied.
        virtual R call(Args&&... args) = 0;
    };
    template <class F> struct Impl final : Base {
        template <class G> explicit Impl(G&& g) : f(std::forward<G>(g)) {}
        R call(Args&&... args) override { return std::invoke(f, std::forward<Args>(args)...); }
        F f;
    };
    std::unique_ptr<Base> impl_;
};

} // namespace tovik::runtime
