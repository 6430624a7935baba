// The failures of the sign-in and the words that reach pages, logs and the console.
#pragma once

#include <string>
#include <string_view>

namespace tovik::signin {

// Why a web request gave no usable answer.
enum class NetError {
    Refused,     // the server answered 401 or 403
    Unavailable, // not sent, not completed, no head in time, or another status outside 2xx
    BadReply,    // a 2xx reply whose body was not read in time, not JSON or lacks a member
};

class SigninError {
  public:
    enum class Kind { Busy, Refused, NoVault, Other };

    static SigninError busy() { return SigninError(Kind::Busy, "busy"); }
    static SigninError refused() { return SigninError(Kind::Refused, "refused"); }
    static SigninError no_vault() { return SigninError(Kind::NoVault, "no-vault"); }
    // `word` is one of "unavailable", "bad-reply", "bad-token", "bad-ticket".
    static SigninError other(std::string_view word) { return SigninError(Kind::Other, word); }
    static SigninError from(NetError error);

    Kind kind() const { return kind_; }
    const std::string& word() const { return word_; }
    bool operator==(const SigninError&) const = default;

  private:
    SigninError(Kind kind, std::string_view word) : kind_(kind), word_(word) {}
    Kind kind_;
    std::string word_;
};

} // namespace tovik::signin
