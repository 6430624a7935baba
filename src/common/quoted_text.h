// Text written as a double-quoted string literal in ASCII alone: what goes into the scripts the
// shell runs in its pages, and the answers written straight to JSON text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovik {

// A JavaScript string literal. Control characters other than the line ends stand in it as they
// are, which JavaScript allows and JSON does not. Ill-formed UTF-8 becomes U+FFFD.
void append_js_string(std::string& out, std::string_view text);

// A JSON string, which is a JavaScript string literal too: every control character escaped.
void append_json_string(std::string& out, std::string_view text);
// The length append_json_string gives `text`, quotes included.
std::size_t json_string_length(std::string_view text);

// A JSON value already written as text (by append_json_string and plain numbers and literals),
// for answers too large to build as objects first.
struct JsonText {
    std::string text;
};

} // namespace tovik
