/*
 * Turns a speech request into spd-say arguments by pure computation, with no state kept between
 * calls.
 */
#include "main/speech_arguments.h"

#include <algorithm>
#include <cmath>

namespace tovik::speech {

int speech_rate_value(float rate) {
    const float clamped = std::clamp(rate, 0.1f, 2.0f);
    const float scaled = std::round((clamped - 1.0f) * 100.0f);
    // std::clamp lets not-a-number through, and converting that to int is undefined, so it is
    // caught first.
    if (std::isnan(scaled))
        return 0;
    return std::clamp(static_cast<int>(scaled), -100, 100);
}

std::string_view first_characters(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const bool continuation = (byte & 0xC0) == 0x80;
        // Stops at the lead byte of character count + 1: with count 1, "éa" is cut at byte 2.
        if (!continuation && seen++ == count)
            return text.substr(0, at);
    }
    return text;
}

std::vector<std::string> speak_arguments(float rate, const std::optional<std::string>& lang,
                                         std::string_view text) {
    std::vector<std::string> args = {"-r", std::to_string(speech_rate_value(rate))};
    if (lang) {
        args.emplace_back("-l");
        // Without a separator the search gives npos, and substr keeps the whole tag.
        args.push_back(lang->substr(0, lang->find_first_of("-_")));
    }
    args.emplace_back("--");
    args.emplace_back(text);
    return args;
}

} // namespace tovik::speech
