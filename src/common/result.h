// Errors as values. An Error carries the exact text the caller will show; layers above the one that
// worded it pass it on unchanged.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace tovik {

enum class ErrorKind {
    Message, // a fixed text of the application
    Os,      // a failure of the operating system; code() holds the errno
};

class Error {
  public:
    static Error message(std::string text) { return Error(ErrorKind::Message, 0, std::move(text)); }
    // The system's error text for errno `code`: "No such file or directory (os error 2)".
    static Error os(int code);
    // The same, with a context that callers put in front ("open /x: ...").
    static Error os(int code, std::string_view context);

    ErrorKind kind() const { return kind_; }
    int code() const { return code_; }
    const std::string& text() const { return text_; }

  private:
    Error(ErrorKind kind, int code, std::string text)
        : kind_(kind), code_(code), text_(std::move(text)) {}
    ErrorKind kind_;
    int code_;
    std::string text_;
};

template <typename T> class [[nodiscard]] Result {
  public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return assert(ok()), std::get<0>(v_); }
    const T& value() const& { return assert(ok()), std::get<0>(v_); }
    T&& value() && { return assert(ok()), std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const& { return assert(!ok()), std::get<1>(v_); }
    Error&& error() && { return assert(!ok()), std::get<1>(std::move(v_)); }

  private:
    std::variant<T, Error> v_;
};

struct Ok {};
template <> class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Ok) {}
    Result(Error error) : error_(std::move(error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const Error& error() const& { return assert(failed_), error_; }
    Error&& error() && { return assert(failed_), std::move(error_); }

  private:
    Error error_ = Error::message({});
    bool failed_ = false;
};

} // namespace tovik

// Early return of an error; the success path reads top to bottom.
#define TOVIK_CONCAT_INNER(a, b) a##b
#define TOVIK_CONCAT(a, b) TOVIK_CONCAT_INNER(a, b)
#define TRY_VOID(expr)                                                                             \
    do {                                                                                           \
        if (auto try_result_ = (expr); !try_result_)                                               \
            return std::move(try_result_).error();                                                 \
    } while (0)
#define TRY_ASSIGN(decl, expr) TRY_ASSIGN_IMPL(TOVIK_CONCAT(try_result_, __LINE__), decl, expr)
#define TRY_ASSIGN_IMPL(tmp, decl, expr)                                                           \
    auto tmp = (expr);                                                                             \
    if (!tmp)                                                                                      \
        return std::move(tmp).error();                                                             \
    decl = std::move(tmp).value()
