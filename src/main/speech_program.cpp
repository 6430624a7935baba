/*
 * Finds the speech program by running `which` to its end, and lets a probe keep one such answer,
 * whether found or not.
 */
#include "main/speech_program.h"

#include "platform/process/spawn.h"

namespace tovik::speech {

std::optional<std::string> find_speech_program() {
    process::SpawnOptions options;
    options.program = "which";
    options.args = {std::string(speech_program_name)};
    options.stdin_mode = process::StdinMode::Inherit;
    options.output = process::OutputMode::Null;
    auto child = process::spawn(options);
    if (!child)
        return std::nullopt;
    auto status = child->wait();
    if (!status || !status->success())
        return std::nullopt;
    // The bare name, not the path `which` prints, since its output is discarded.
    return std::string(speech_program_name);
}

bool SpeechProbe::available() {
    if (!probed_) {
        available_ = find_speech_program().has_value();
        probed_ = true;
    }
    return available_;
}

} // namespace tovik::speech
