// The speech commands: panels have text read aloud by the system's speech program, spd-say.
#pragma once

#include "common/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace tovik::speech {

// Whether spd-say can be run. The first call decides for the life of the process, so the bridge
// may ask as often as it likes without a process start.
bool tts_available();

// Interrupts whatever is being spoken and speaks the first 400 characters of `text`; a text of
// only white space is not spoken. `rate` 1.0 is normal speed. Does not wait for the speech to end.
// Fails with "no tts backend" when spd-say cannot be found, or with the system's error text when
// it cannot be started.
Result<void> tts_speak(std::string_view text, std::optional<std::string> lang, float rate);

// Stops the speech in progress, if there is a speech program at all.
void tts_stop();

} // namespace tovik::speech
