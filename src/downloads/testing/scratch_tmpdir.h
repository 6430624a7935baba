// A private scratch folder set as TMPDIR for the length of a test, so the download folders of
// the test never meet the user's own.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace tovik::downloads::testing {

class ScratchTmpdir {
  public:
    ScratchTmpdir() {
        if (const char* old = std::getenv("TMPDIR"))
            previous_ = old;
        std::string pattern = "/tmp/tovik-dl-test-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
        ::setenv("TMPDIR", path_.c_str(), 1);
    }
    ~ScratchTmpdir() {
        if (previous_)
            ::setenv("TMPDIR", previous_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchTmpdir(const ScratchTmpdir&) = delete;
    ScratchTmpdir& operator=(const ScratchTmpdir&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::optional<std::string> previous_;
};

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace tovik::downloads::testing
