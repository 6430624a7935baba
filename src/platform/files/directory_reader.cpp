#include "platform/files/directory_reader.h"

#include "platform/files/file_metadata.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovik::files {

Result<DirectoryReader> DirectoryReader::open(const std::string& path) {
    TRY_VOID(check_path(path));
    TRY_ASSIGN(auto at, locate(path));
    return open_at(at.dir(), at.rest());
}

Result<DirectoryReader> DirectoryReader::open_at(int dir, const std::string& name, bool follow) {
    TRY_VOID(check_path(name));
    // O_DIRECTORY refuses a FIFO or device before it could block the open.
    const int fd =
        ::openat(dir, name.c_str(),
                 O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return Error::os(errno);
    DIR* stream = ::fdopendir(fd);
    if (stream == nullptr) {
        const int code = errno;
        ::close(fd);
        return Error::os(code);
    }
    return DirectoryReader(stream);
}

std::optional<DirectoryItem> DirectoryReader::next() {
    while (const dirent* entry = ::readdir(dir_.get())) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        DirectoryItem item{entry->d_name, entry->d_type == DT_DIR};
        if (entry->d_type == DT_UNKNOWN) {
            // Some file systems leave the type out of the listing; ask for the item's own.
            struct stat info {};
            if (::fstatat(::dirfd(dir_.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            item.is_directory = S_ISDIR(info.st_mode);
        }
        return item;
    }
    return std::nullopt;
}

} // namespace tovik::files
