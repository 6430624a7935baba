// A value or a failure kind of the sign-in, for results whose failures are words, not texts.
#pragma once

#include <cassert>
#include <utility>
#include <variant>

namespace tovik::signin {

template <typename T, typename E> class [[nodiscard]] Outcome {
  public:
    Outcome(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Outcome(E error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return assert(ok()), std::get<0>(v_); }
    const T& value() const& { return assert(ok()), std::get<0>(v_); }
    T&& value() && { return assert(ok()), std::get<0>(std::move(v_)); }
    const T* operator->() const { return &value(); }
    const E& error() const { return assert(!ok()), std::get<1>(v_); }

  private:
    std::variant<T, E> v_;
};

} // namespace tovik::signin
