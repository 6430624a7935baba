#include "platform/files/file_reading.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovik::files {

Result<ReadableFile> ReadableFile::open(const std::string& path) {
    TRY_VOID(check_path(path));
    ReadableFile file;
    file.fd_.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file.fd_)
        return Error::os(errno);
    struct stat info {};
    if (::fstat(file.fd_.get(), &info) != 0)
        return Error::os(errno);
    file.type_ = S_ISREG(info.st_mode)   ? FileType::Regular
                 : S_ISDIR(info.st_mode) ? FileType::Directory
                                         : FileType::Other;
    file.size_ = file.type_ == FileType::Regular || file.type_ == FileType::Directory
                     ? static_cast<std::uint64_t>(info.st_size)
                     : 0;
    file.mode_ = info.st_mode & 07777;
    file.id_ = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    return file;
}

Result<std::string> ReadableFile::read_once(std::size_t max) {
    std::string bytes(max, '\0');
    ssize_t got;
    do
        got = ::read(fd_.get(), bytes.data(), max);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return Error::os(errno);
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}

Result<std::string> ReadableFile::read_up_to(std::size_t max) {
    std::string bytes(max, '\0');
    std::size_t filled = 0;
    while (filled < max) {
        const ssize_t got = ::read(fd_.get(), bytes.data() + filled, max - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Error::os(errno);
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

Result<void> ReadableFile::copy_to_new_file(const std::string& target) {
    TRY_VOID(check_path(target));
    // Set-user-id, set-group-id and sticky are left out, as cp does: the copy belongs to whoever
    // makes it, and must not run as them (root above all) with a program someone else wrote.
    const unsigned permissions = mode_ & 0777;
    UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                        permissions | 0200));
    if (!out)
        return Error::os(errno);
    char buffer[128 * 1024];
    for (;;) {
        ssize_t got = ::read(fd_.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Error::os(errno);
        if (got == 0)
            break;
        for (ssize_t sent = 0; sent < got;) {
            const ssize_t wrote =
                ::write(out.get(), buffer + sent, static_cast<size_t>(got - sent));
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote < 0)
                return Error::os(errno);
            sent += wrote;
        }
    }
    // The owner could write while copying; the copy ends with the source's permission bits.
    if (::fchmod(out.get(), permissions) != 0)
        return Error::os(errno);
    return Ok{};
}

} // namespace tovik::files
