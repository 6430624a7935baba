// A scratch folder for the file-manager tests, made with the system calls the file manager
// itself does not use, and removed again when the test ends.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tovik::file_manager::testing {

class ScratchTree {
  public:
    explicit ScratchTree(const std::string& under = std::filesystem::temp_directory_path()) {
        std::string pattern = under + "/tovik-fm-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            root_ = pattern;
    }
    ~ScratchTree() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    ScratchTree(const ScratchTree&) = delete;
    ScratchTree& operator=(const ScratchTree&) = delete;

    const std::string& root() const { return root_; }
    std::string at(const std::string& relative) const { return root_ + "/" + relative; }

    std::string file(const std::string& relative, const std::string& content = {},
                     mode_t mode = 0644) const {
        const std::string path = at(relative);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
        EXPECT_GE(fd, 0) << path;
        if (fd >= 0) {
            EXPECT_EQ(::write(fd, content.data(), content.size()),
                      static_cast<ssize_t>(content.size()));
            ::fchmod(fd, mode);
            ::close(fd);
        }
        return path;
    }
    std::string folder(const std::string& relative) const {
        const std::string path = at(relative);
        std::filesystem::create_directories(path);
        return path;
    }
    std::string link(const std::string& relative, const std::string& target) const {
        const std::string path = at(relative);
        EXPECT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
        return path;
    }
    std::string fifo(const std::string& relative) const {
        const std::string path = at(relative);
        EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
        return path;
    }
    void set_modified(const std::string& relative, std::time_t seconds,
                      long nanoseconds = 0) const {
        const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
        EXPECT_EQ(::utimensat(AT_FDCWD, at(relative).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }

  private:
    std::string root_;
};

inline std::string read_all(const std::string& path) {
    std::string content;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<missing>";
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        content.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return content;
}

inline bool exists_own(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Waits for another process to write `path`; the test fails on its own expectations, not here.
inline bool wait_for_file(const std::string& path) {
    for (int i = 0; i < 200; ++i) {
        if (exists_own(path) && !read_all(path).empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Whether /dev/shm lies on another file system than `folder`, so that a move between the two
// cannot be a rename.
inline bool shm_is_another_file_system(const std::string& folder) {
    struct stat here {
    }, there{};
    return ::stat(folder.c_str(), &here) == 0 && ::stat("/dev/shm", &there) == 0 &&
           here.st_dev != there.st_dev;
}

} // namespace tovik::file_manager::testing
