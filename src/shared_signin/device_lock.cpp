#include "shared_signin/device_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tovik::signin {

namespace {

// Strictly older than the limit; a time in the future is never stale.
bool is_stale(const struct stat& info) {
    using namespace std::chrono;
    auto written = seconds(info.st_mtim.tv_sec) + nanoseconds(info.st_mtim.tv_nsec);
    auto now = system_clock::now().time_since_epoch();
    return now - written > kLockStaleAfter;
}

LockError io_error(int code, const std::filesystem::path& path) {
    return {LockError::Kind::Io, Error::os(code, "create " + path.string()).text()};
}

} // namespace

DeviceLock::DeviceLock(UniqueFd dir_fd, UniqueFd file_fd, std::filesystem::path path, dev_t device,
                       ino_t inode)
    : dir_fd_(std::move(dir_fd)), file_fd_(std::move(file_fd)), path_(std::move(path)),
      device_(device), inode_(inode), held_(true) {}

DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : dir_fd_(std::move(other.dir_fd_)), file_fd_(std::move(other.file_fd_)),
      path_(std::move(other.path_)), device_(other.device_), inode_(other.inode_),
      held_(std::exchange(other.held_, false)) {}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
    if (this != &other) {
        release();
        dir_fd_ = std::move(other.dir_fd_);
        file_fd_ = std::move(other.file_fd_);
        path_ = std::move(other.path_);
        device_ = other.device_;
        inode_ = other.inode_;
        held_ = std::exchange(other.held_, false);
    }
    return *this;
}

void DeviceLock::touch() {
    if (held_)
        ::futimens(file_fd_.get(), nullptr);
}

void DeviceLock::release() {
    if (!held_)
        return;
    held_ = false;
    struct stat info {};
    if (::fstatat(dir_fd_.get(), kLockName, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        info.st_dev == device_ && info.st_ino == inode_)
        ::unlinkat(dir_fd_.get(), kLockName, 0);
    file_fd_.reset();
    dir_fd_.reset();
}

Outcome<DeviceLock, LockError> acquire_device_lock(const SigninDir& dir,
                                                   std::chrono::milliseconds timeout) {
    auto dir_fd = open_signin_dir(dir, true);
    if (!dir_fd)
        return LockError{LockError::Kind::Io, dir_fd.error().text()};
    const std::filesystem::path path = dir.path / kLockName;
    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        UniqueFd file(::openat(dir_fd->get(), kLockName,
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (file) {
            std::string pid = std::to_string(::getpid()) + "\n";
            [[maybe_unused]] ssize_t written = ::write(file.get(), pid.data(), pid.size());
            struct stat info {};
            ::fstat(file.get(), &info);
            return DeviceLock(std::move(*dir_fd), std::move(file), path, info.st_dev, info.st_ino);
        }
        if (errno != EEXIST)
            return io_error(errno, path);
        struct stat info {};
        if (::fstatat(dir_fd->get(), kLockName, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            is_stale(info) && ::unlinkat(dir_fd->get(), kLockName, 0) == 0)
            continue;
        // A lock that cannot be removed (a directory, say) is waited out like a live one.
        if (std::chrono::steady_clock::now() - started >= timeout)
            return LockError{LockError::Kind::Timeout, {}};
        std::this_thread::sleep_for(kLockRetryPause);
    }
}

} // namespace tovik::signin
