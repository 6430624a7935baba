/*
 * Answers what a path or descriptor refers to and folds the system's reply into FileMetadata or
 * FileId. The metadata and ancestor lookups go through locate, which cuts a path down to a folder
 * descriptor and a short remainder, and hand both to an *at call; resolved_path gives the whole
 * text to realpath instead. Nothing is kept between calls, so an answer holds only for the moment
 * it was read. A failed system call comes back as its errno.
 */
#include "platform/files/file_metadata.h"

#include "common/unique_fd.h"
#include "common/utf8.h"
#include "platform/files/directory_reader.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tovik::files {

namespace {

FileType type_of(std::uint16_t mode) {
    if (S_ISREG(mode))
        return FileType::Regular;
    if (S_ISDIR(mode))
        return FileType::Directory;
    if (S_ISLNK(mode))
        return FileType::Symlink;
    // FIFOs, sockets and devices end here. Symlink above can only come from a lookup that did not
    // follow the final link.
    return FileType::Other;
}

Result<FileMetadata> read_metadata(int dir, const char* name, int flags) {
    struct statx info {};
    const unsigned wanted =
        STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_BTIME | STATX_INO;
    // An empty path would otherwise need AT_EMPTY_PATH to mean anything; the system refuses it.
    if (::statx(dir, name, flags, wanted, &info) != 0)
        return Error::os(errno);
    FileMetadata metadata;
    metadata.type = type_of(info.stx_mode);
    metadata.size = info.stx_size;
    metadata.modified_seconds = info.stx_mtime.tv_sec;
    // The mask tells which fields the file system filled in; without this test a missing birth
    // time would read as 0, the start of 1970.
    if ((info.stx_mask & STATX_BTIME) != 0)
        metadata.created_seconds = info.stx_btime.tv_sec;
    // Looks at the permission bits alone, not at who asks: 0444 counts as read-only even for root,
    // 0644 does not.
    metadata.read_only = (info.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    // The same device number that stat gives, so ids from both compare.
    metadata.id = {static_cast<std::uint64_t>(makedev(info.stx_dev_major, info.stx_dev_minor)),
                   info.stx_ino};
    return metadata;
}

Result<FileMetadata> read_metadata(const std::string& path, int flags) {
    TRY_VOID(check_path(path));
    TRY_ASSIGN(auto at, locate(path));
    return read_metadata(at.dir(), at.rest(), flags);
}

} // namespace

Result<PathAt> locate(const std::string& path) {
    TRY_VOID(check_path(path));
    PathAt at;
    std::string_view rest = path;
    // With a PATH_MAX of 4096, a path of 5000 bytes whose last usable "/" is at 4090 has its first
    // 4090 bytes opened as a folder and goes on with the 909 after the slash.
    while (rest.size() >= PATH_MAX) {
        // The last "/" that leaves a part the system takes; a name is far shorter than that.
        const std::size_t slash = rest.rfind('/', PATH_MAX - 2);
        if (slash == std::string_view::npos)
            return Error::os(ENAMETOOLONG);
        // The slash can be at 0 only in the first round, for an absolute path; "/" is kept then,
        // as an empty part would not open.
        const std::string part(rest.substr(0, slash == 0 ? 1 : slash));
        UniqueFd folder(
            ::openat(at.dir(), part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
        if (!folder)
            return Error::os(errno);
        // Replaced only after the open, which still needed the previous folder to start from.
        at.folder_ = std::move(folder);
        rest.remove_prefix(slash + 1);
        // A remainder that began with "/" would be absolute, and the next *at call would ignore
        // the folder descriptor.
        while (rest.starts_with('/'))
            rest.remove_prefix(1);
    }
    // A path that ended in "/" at a part's end names the folder that part opened; an empty path
    // stays empty, for the system to refuse.
    at.rest_ = rest.empty() && at.folder_ ? std::string(".") : std::string(rest);
    return at;
}

Result<FileMetadata> metadata_at(int dir, const std::string& name, bool follow) {
    TRY_VOID(check_path(name));
    return read_metadata(dir, name.c_str(), AT_NO_AUTOMOUNT | (follow ? 0 : AT_SYMLINK_NOFOLLOW));
}

Result<FileId> id_of(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return Error::os(errno);
    return FileId{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

Result<void> check_path(const std::string& path) {
    if (path.find('\0') != std::string::npos)
        return Error::os(EINVAL);
    return Ok{};
}

Result<void> check_path_text(const std::string& path) {
    TRY_VOID(check_path(path));
    static constexpr std::string_view replacement = "\xef\xbf\xbd";
    if (path.find(replacement) == std::string::npos)
        return Ok{};
    // In "/a/b" the parts start at 0 (empty), 1 and 3, so a is looked up in "/" and b in "/a".
    // Only a part holding the replacement character costs a folder read.
    for (std::size_t start = 0; start < path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string_view component = std::string_view(path).substr(start, end - start);
        if (component.find(replacement) != std::string_view::npos) {
            const std::string folder = start == 0   ? "."
                                       : start == 1 ? "/"
                                                    : path.substr(0, start - 1);
            const std::string text = decode_utf8_lossy(component);
            // A folder that cannot be read is the command's own failure to report.
            if (auto reader = DirectoryReader::open(folder)) {
                int alike = 0;
                // No match or one match passes, so a missing name is left for the later call to
                // report; the second match settles it and ends the reading.
                while (auto item = reader->next())
                    if (decode_utf8_lossy(item->name) == text && ++alike > 1)
                        return Error::os(EINVAL);
            }
        }
        start = end + 1;
    }
    return Ok{};
}

Result<FileMetadata> own_metadata(const std::string& path) {
    return read_metadata(path, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT);
}

Result<FileMetadata> followed_metadata(const std::string& path) {
    return read_metadata(path, AT_NO_AUTOMOUNT);
}

// Climbs by opening ".." from each descriptor rather than by cutting the text, so links in the
// path cannot mislead it. For a plain /a/b the result is b, a, then the root.
Result<std::vector<FileId>> folder_and_ancestors(const std::string& path) {
    TRY_ASSIGN(auto at, locate(path));
    UniqueFd folder(::openat(at.dir(), at.rest(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        return Error::os(errno);
    std::vector<FileId> ids;
    for (;;) {
        TRY_ASSIGN(const FileId id, id_of(folder.get()));
        // The root is its own parent.
        if (!ids.empty() && ids.back() == id)
            return ids;
        ids.push_back(id);
        UniqueFd parent(::openat(folder.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!parent)
            return Error::os(errno);
        folder = std::move(parent);
    }
}

Result<std::string> resolved_path(const std::string& path) {
    TRY_VOID(check_path(path));
    // Given a null buffer, realpath allocates the result with malloc, hence free as the deleter.
    // It fails when a part of the path does not exist.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved)
        return Error::os(errno);
    return std::string(resolved.get());
}

} // namespace tovik::files
