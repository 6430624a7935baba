#include "platform/runtime/task_panic.h"

#include <string>
#include <unistd.h>

namespace tovik::runtime {

std::string task_panic_text(std::string_view what) {
    std::string text = "task panicked: ";
    text += what;
    return text;
}

void report_task_panic(std::string_view what) noexcept {
    try {
        std::string line = task_panic_text(what);
        line += '\n';
        // One write, so lines from tasks panicking at once on other threads do not interleave.
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    } catch (...) {
        // Out of memory while building the line: the report is lost, the process goes on.
    }
}

} // namespace tovik::runtime
