// Window and webview label patterns of the access table. A pattern matches the whole label, with
// case: "*" any run (the empty one too), "?" one character, "[...]" one character of a set.
#pragma once

#include "common/result.h"

#include <string>
#include <string_view>
#include <vector>

namespace tovik::manifest {

class LabelGlob {
  public:
    // Fails on an unclosed "[" or a reversed range such as "[z-a]".
    static Result<LabelGlob> compile(std::string_view text);

    bool matches(std::string_view label) const;
    const std::string& source() const { return source_; }

  private:
    enum class TokenKind { Literal, AnyRun, AnyOne, Set };
    struct Range {
        char32_t first;
        char32_t last;
    };
    struct Token {
        TokenKind kind = TokenKind::Literal;
        char32_t literal = 0;
        bool negated = false;
        std::vector<Range> ranges;
        bool accepts(char32_t c) const;
    };

    LabelGlob(std::string source, std::vector<Token> tokens)
        : source_(std::move(source)), tokens_(std::move(tokens)) {}

    std::string source_;
    std::vector<Token> tokens_;
};

} // namespace tovik::manifest
