// Finding the system's speech program and remembering whether it is there.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovik::speech {

inline constexpr std::string_view speech_program_name = "spd-say";

// Asks `which` for spd-say and waits for the answer. The program's name when `which` exits 0;
// nothing when it reports another code or cannot be started at all.
std::optional<std::string> find_speech_program();

// The first answer of find_speech_program, kept for the life of the probe. Only the event-loop
// thread uses it, so it holds plain values.
class SpeechProbe {
  public:
    bool available();

  private:
    bool probed_ = false;
    bool available_ = false;
};

} // namespace tovik::speech
