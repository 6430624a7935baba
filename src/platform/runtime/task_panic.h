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

// Runs `task` and gives what it returns; should it throw, the panic is reported and its text
// goes to `on_panic`, whose answer stands in for the task's, so that whoever waits for the task
// still hears of it.
template <class F, class OnPanic> auto run_or_panic(F&& task, OnPanic&& on_panic) {
    try {
        return task();
    } catch (const std::exception& error) {
        report_task_panic(error.what());
        return on_panic(task_panic_text(error.what()));
    } catch (...) {
        report_task_panic("unknown exception");
        return on_panic(task_panic_text("unknown exception"));
    }
}

template <class F> void run_reporting_panic(F& task) noexcept {
    run_or_panic(task, [](const std::string&) {});
}

} // namespace tovik::runtime
