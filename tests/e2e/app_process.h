// Runs the real application under the test's display and reads its standard error.
#pragma once

#include <string>
#include <vector>

namespace tovik::testing {

class AppProcess {
  public:
    // `env` ("NAME=value" entries) replaces the inherited variables of the same names; the
    // rest of the test's environment is passed on.
    AppProcess(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& env);
    ~AppProcess();
    // Ends the application and waits for the helper processes it started.
    void stop();
    bool started() const { return pid_ > 0; }
    // Waits until a line containing `text` appears on standard error, or the guard expires.
    bool wait_for_line(const std::string& text, int guard_seconds);
    const std::string& output() const { return output_; }
    int pid() const { return pid_; }

  private:
    int pid_ = -1;
    int stderr_fd_ = -1;
    std::string output_;
};

// Runs a command and returns its standard output (for xdotool and import).
std::string command_output(const std::string& command);

} // namespace tovik::testing
