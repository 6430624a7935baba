#include "main/speech_commands.h"

#include "common/unicode_trim.h"
#include "main/speech_arguments.h"
#include "main/speech_program.h"
#include "platform/process/spawn.h"

namespace tovik::speech {

namespace {

// Waited for, so that a new text really interrupts the old one; its outcome never matters.
void cancel_speech(const std::string& program) {
    process::SpawnOptions options;
    options.program = program;
    options.args = {"-C"};
    auto child = process::spawn(options);
    if (child)
        (void)child->wait();
}

} // namespace

bool tts_available() {
    static SpeechProbe probe;
    return probe.available();
}

Result<void> tts_speak(std::string_view text, std::optional<std::string> lang, float rate) {
    // Looked up again at every call: the remembered probe is only for tts_available.
    const std::optional<std::string> program = find_speech_program();
    if (!program)
        return Error::message("no tts backend");
    const std::string_view cut = first_characters(text, max_speech_characters);
    if (trim_unicode_whitespace(cut).empty())
        return Ok{};
    cancel_speech(*program);

    process::SpawnOptions options;
    options.program = *program;
    options.args = speak_arguments(rate, lang, cut);
    options.stdin_mode = process::StdinMode::Inherit;
    options.output = process::OutputMode::Null;
    TRY_ASSIGN(process::ChildProcess speaker, process::spawn(options));
    // Speaking takes as long as the text; the reaper collects the process when it is done.
    speaker.detach();
    return Ok{};
}

void tts_stop() {
    if (const std::optional<std::string> program = find_speech_program())
        cancel_speech(*program);
}

} // namespace tovik::speech
