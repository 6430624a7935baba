// Shared bits of the system monitor's tests: the edition addresses and scratch folders.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tovik::system_monitor::testing {

inline const std::string monitor_panel = "https://app.tovik.io/app/system-monitor?standalone=1";
inline const std::string terminal_panel = "https://app.tovik.io/app/terminal?standalone=1";

class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovik-sysmon-XXXXXX");
        if (::mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
        ::chmod(path_.c_str(), 0755);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }

    // Writes `text` to `relative`, making its folders.
    std::string write(const std::string& relative, const std::string& text,
                      mode_t mode = 0644) const {
        const std::filesystem::path file = std::filesystem::path(path_) / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
        ::chmod(file.c_str(), mode);
        return file.string();
    }
    void link(const std::string& relative, const std::string& target) const {
        const std::filesystem::path file = std::filesystem::path(path_) / relative;
        std::filesystem::create_directories(file.parent_path());
        std::filesystem::create_symlink(target, file);
    }

  private:
    std::string path_;
};

// Polls `done` until it holds or a generous limit passes; the limit only keeps a broken run from
// hanging, it is not what the test checks.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

} // namespace tovik::system_monitor::testing
