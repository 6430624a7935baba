// The command line that makes spd-say speak a text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::speech {

// Longer texts are cut, counted in Unicode scalar values.
inline constexpr std::size_t max_speech_characters = 400;

// `rate` (1.0 is normal speed, used within 0.1..2.0) on spd-say's scale of -100..100, computed in
// single precision with halves rounded away from zero; not-a-number gives 0.
int speech_rate_value(float rate);

// The leading `count` characters of UTF-8 `text`; never splits a character.
std::string_view first_characters(std::string_view text, std::size_t count);

// "-r" and the rate, "-l" and the part of `lang` before its first "-" or "_" when a language is
// given, the end of options, then `text` as one argument, so a text starting with "-" is spoken
// rather than taken for an option.
std::vector<std::string> speak_arguments(float rate, const std::optional<std::string>& lang,
                                         std::string_view text);

} // namespace tovik::speech
