#include "platform/runtime/task_panic.h"

#include <string>
#include <unistd.h>

namespace tovik::runtime {

void report_task_panic(std::string_view what) noexcept {
    try {
        std::string line = "task panicked: ";
        line += what;
        line += '\n';
        // One write, so lines from tasks panicking at once on other threads do not interleave.
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    } catch (...) {
        // Out of memory while building the line: the report is lost, the process goes on.
    }
}

} // namespace tovik::runtime
