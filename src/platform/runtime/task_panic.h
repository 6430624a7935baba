// What happens to a task that throws: it ends alone, with one line on standard error, and the
// thread that ran it goes on with the next one.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace tovik::runtime {

// "task panicked: <what>": the runtime's text for a task that threw.
std::string task_panic_text(std::string_view what);

// Writes task_panic_text(what) as a single line to standard error.
void report_task_panic(std::string_view what) noexcept;

template <class F> void run_reporting_panic(F& task) noexcept {
    try {
        task();
    } catch (const std::exception& error) {
        report_task_panic(error.what());
    } catch (...) {
        report_task_panic("unknown exception");
    }
}

} // namespace tovik::runtime
