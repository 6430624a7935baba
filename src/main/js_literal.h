#pragma once

#include <string>
#include <string_view>

namespace tovik::app {

// `text` as a JavaScript string literal in double quotes. Quotes, backslashes and line breaks are
// escaped; NUL is written "\u0000" because "\0" followed by a digit would read as another escape;
// "<" is written "\u003c", so the literal may stand in an HTML script element; other characters
// that do not print are written as \u{...}; everything else stays as it is.
std::string js_string_literal(std::string_view text);

} // namespace tovik::app
