// How a child process ended.
#pragma once

namespace tovik::process {

enum class ExitKind {
    Exited, // it returned from main or called exit; `code` is the exit code
    Killed, // a signal ended it; `code` is the signal number
};

struct ExitStatus {
    ExitKind kind = ExitKind::Exited;
    int code = 0;

    bool success() const { return kind == ExitKind::Exited && code == 0; }
    bool operator==(const ExitStatus&) const = default;
};

// Decodes a status word filled in by waitpid.
ExitStatus exit_status_from_wait(int wait_status);

} // namespace tovik::process
