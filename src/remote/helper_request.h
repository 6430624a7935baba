// What the application asks of its elevated helper, written to the helper's standard input so
// that the password never shows on pkexec's command line (which pkexec logs and displays).
//
// The request is the engine switch, a line feed, and for "--password" the password itself up to
// the end of the input, so any character of it, line breaks included, arrives unchanged.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::remote {

enum class ElevatedTask {
    InstallService, // "--install-service"; the engine is left running on its own
    SetPassword,    // "--password" and the password; the helper waits for the engine
};

struct HelperRequest {
    ElevatedTask task = ElevatedTask::InstallService;
    std::string password; // only for SetPassword

    // The engine's arguments: the switch, and the password as one item of its own.
    std::vector<std::string> engine_arguments() const;
};

std::string encode_helper_request(const HelperRequest& request);

// Nothing for anything the application would not send, a password that breaks the rule included.
std::optional<HelperRequest> decode_helper_request(std::string_view input);

// The file name of the helper, installed beside the application's executable.
inline constexpr std::string_view helper_file_name = "tovik-remote-desktop-helper";

} // namespace tovik::remote
