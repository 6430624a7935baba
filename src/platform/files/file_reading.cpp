#include "platform/files/file_reading.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tovik::files {

Result<ReadableFile> ReadableFile::open(const std::string& path) {
    TRY_VOID(check_path(path));
    TRY_ASSIGN(auto at, locate(path));
    return open_at(at.dir(), at.rest());
}

Result<ReadableFile> ReadableFile::open_at(int dir, const std::string& name) {
    TRY_VOID(check_path(name));
    ReadableFile file;
    file.fd_.reset(::openat(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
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
    file.modified_ = info.st_mtim;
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
    // The limit is what a file may hold at most, not what it holds: most hold far less, so the
    // buffer grows as it fills instead of being the limit's size from the start.
    std::string bytes(std::min<std::size_t>(max, 64 * 1024), '\0');
    std::size_t filled = 0;
    while (filled < max) {
        if (filled == bytes.size())
            bytes.resize(std::min(max, bytes.size() * 2));
        const ssize_t got = ::read(fd_.get(), bytes.data() + filled, bytes.size() - filled);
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

namespace {

Result<void> write_all_at(int out, const char* bytes, std::size_t length, off_t at) {
    for (std::size_t sent = 0; sent < length;) {
        const ssize_t wrote =
            ::pwrite(out, bytes + sent, length - sent, at + static_cast<off_t>(sent));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0)
            return Error::os(errno);
        sent += static_cast<std::size_t>(wrote);
    }
    return Ok{};
}

// Copies the bytes from `start` up to `end` (or the end of the file, if that comes first) to the
// same place in `out`: inside the kernel where it can, else through a buffer. Gives where the
// copy stopped.
Result<off_t> copy_range(int in, int out, off_t start, off_t end) {
    bool in_kernel = true;
    std::vector<char> buffer;
    for (off_t at = start; at < end;) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<off_t>(end - at, 1 << 30));
        if (in_kernel) {
            loff_t from = at, to = at;
            const ssize_t got = ::copy_file_range(in, &from, out, &to, wanted, 0);
            if (got > 0) {
                at += got;
                continue;
            }
            if (got == 0)
                return at;
            if (errno == EINTR)
                continue;
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
                errno != EPERM)
                return Error::os(errno);
            in_kernel = false;
        }
        buffer.resize(128 * 1024);
        const ssize_t got = ::pread(in, buffer.data(), std::min(wanted, buffer.size()), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Error::os(errno);
        if (got == 0)
            return at;
        TRY_VOID(write_all_at(out, buffer.data(), static_cast<std::size_t>(got), at));
        at += got;
    }
    return end;
}

// The content as the file holds it: shared blocks where the file system can clone, else only
// the stretches that hold data, so that holes stay holes.
Result<void> copy_content(int in, int out, off_t size) {
    if (::ioctl(out, FICLONE, in) == 0)
        return Ok{};
    for (off_t at = 0; at < size;) {
        const off_t data = ::lseek(in, at, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) // only a hole is left
                break;
            // No way to ask for holes: the whole rest is data.
            TRY_ASSIGN(off_t reached, copy_range(in, out, at, size));
            if (reached < size)
                return Ok{};
            break;
        }
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0)
            hole = size;
        hole = std::min(hole, size);
        TRY_ASSIGN(off_t reached, copy_range(in, out, data, hole));
        // The file held less than its length said (as /sys files do): that is all of it.
        if (reached < hole)
            return Ok{};
        at = hole;
    }
    // A hole at the end is no data, but still length.
    if (::ftruncate(out, size) != 0)
        return Error::os(errno);
    return Ok{};
}

// Reads to the end whatever length was reported: files of /proc report none.
Result<void> copy_stream(int in, int out) {
    char buffer[128 * 1024];
    for (;;) {
        ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Error::os(errno);
        if (got == 0)
            return Ok{};
        for (ssize_t sent = 0; sent < got;) {
            const ssize_t wrote = ::write(out, buffer + sent, static_cast<size_t>(got - sent));
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote < 0)
                return Error::os(errno);
            sent += wrote;
        }
    }
}

} // namespace

Result<void> ReadableFile::copy_to_new_file(const std::string& target) {
    TRY_VOID(check_path(target));
    TRY_ASSIGN(auto at, locate(target));
    return copy_to_new_file_at(at.dir(), at.rest());
}

Result<void> ReadableFile::copy_to_new_file_at(int dir, const std::string& name) {
    TRY_VOID(check_path(name));
    // Set-user-id, set-group-id and sticky are left out, as cp does: the copy belongs to whoever
    // makes it, and must not run as them (root above all) with a program someone else wrote.
    const unsigned permissions = mode_ & 0777;
    UniqueFd out(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                          permissions | 0200));
    if (!out)
        return Error::os(errno);
    if (size_ > 0)
        TRY_VOID(copy_content(fd_.get(), out.get(), static_cast<off_t>(size_)));
    else
        TRY_VOID(copy_stream(fd_.get(), out.get()));
    // The owner could write while copying; the copy ends with the source's permission bits.
    if (::fchmod(out.get(), permissions) != 0)
        return Error::os(errno);
    // The modified time goes with the content, as the desktop's own file copy keeps it.
    const timespec times[2] = {{0, UTIME_OMIT}, modified_};
    if (::futimens(out.get(), times) != 0)
        return Error::os(errno);
    return Ok{};
}

} // namespace tovik::files
