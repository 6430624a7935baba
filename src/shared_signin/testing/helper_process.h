// Running the test helper (testing/signin_test_helper.cpp) as a process of its own.
#pragma once

#include "platform/process/run_capture.h"
#include "platform/process/spawn.h"

#include <string>
#include <unistd.h>
#include <vector>

namespace tovik::signin::testing {

inline std::vector<std::string> helper_environment(std::vector<std::string> extra = {}) {
    std::vector<std::string> env{"PATH=/usr/bin:/bin", "HOME=/nonexistent", "LANG=C.UTF-8"};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Runs the helper to its end and returns its first output line ("" when it could not run).
inline std::string run_helper(const std::vector<std::string>& args,
                              std::vector<std::string> env = helper_environment()) {
    auto run = process::run_capture(SIGNIN_TEST_HELPER, args, {.environment = std::move(env)});
    if (!run || !run->status.success())
        return "";
    return run->output.substr(0, run->output.find('\n'));
}

// A helper left running while the test goes on; `first_line` waits for what it prints first.
class RunningHelper {
  public:
    explicit RunningHelper(const std::vector<std::string>& args) {
        auto child = process::spawn({.program = SIGNIN_TEST_HELPER,
                                     .args = args,
                                     .environment = helper_environment(),
                                     .stdin_mode = process::StdinMode::Null,
                                     .output = process::OutputMode::Capture});
        if (child)
            child_ = std::move(child.value());
    }
    std::string first_line() {
        std::string line;
        char c;
        while (child_.output_fd() >= 0 && ::read(child_.output_fd(), &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    bool finished_ok() {
        auto status = child_.wait();
        return status && status->success();
    }

  private:
    process::ChildProcess child_;
};

} // namespace tovik::signin::testing
