// The user's UI language as a Windows primary language id (the low 10 bits of a language
// identifier), read from LANGUAGE, LC_ALL, LC_MESSAGES and LANG, in that order.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tovik::locale {

inline constexpr unsigned lang_persian = 0x29;
inline constexpr unsigned lang_english = 0x09;
inline constexpr unsigned lang_arabic = 0x01;

using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

unsigned primary_ui_language(const EnvLookup& getenv);
unsigned primary_ui_language(); // from the process environment

// The same locale text as a language tag for the browser language: "de_AT.UTF-8" gives "de-AT",
// "fr" gives "fr", "fa:en" gives "fa", and the POSIX locale, nothing set or text that names no
// language gives "en-US". Built from the text itself, so it knows every language.
std::string ui_language_tag(const EnvLookup& getenv);
std::string ui_language_tag(); // from the process environment

} // namespace tovik::locale
