#include "platform/files/file_changes.h"

#include "common/unique_fd.h"
#include "platform/files/file_metadata.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tovik::files {

Result<void> create_new_file(const std::string& path) {
    TRY_VOID(check_path(path));
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
    if (!fd)
        return Error::os(errno);
    return Ok{};
}

Result<void> make_directory(const std::string& path) {
    TRY_VOID(check_path(path));
    if (::mkdir(path.c_str(), 0777) != 0)
        return Error::os(errno);
    return Ok{};
}

Result<void> make_directories(const std::string& path) {
    TRY_VOID(check_path(path));
    if (::mkdir(path.c_str(), 0777) == 0)
        return Ok{};
    const int code = errno;
    if (code == EEXIST) {
        if (auto metadata = followed_metadata(path); metadata && metadata->is_directory())
            return Ok{};
        // A file or a dangling link stands where a folder is wanted: nothing can go below it,
        // which is what the caller making a folder inside needs to hear, not that a name is
        // taken (which would send it on to the next free name).
        return Error::os(ENOTDIR);
    }
    if (code != ENOENT)
        return Error::os(code);
    // Make the folders above first, from the outermost missing one down.
    std::string parent = path;
    while (!parent.empty() && parent.back() == '/')
        parent.pop_back();
    const auto slash = parent.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return Error::os(code);
    parent.resize(slash);
    TRY_VOID(make_directories(parent));
    if (::mkdir(path.c_str(), 0777) == 0)
        return Ok{};
    const int again = errno;
    if (again == EEXIST) {
        if (auto metadata = followed_metadata(path); metadata && metadata->is_directory())
            return Ok{};
        return Error::os(ENOTDIR);
    }
    return Error::os(again);
}

Result<void> copy_link(const std::string& link, const std::string& target) {
    TRY_VOID(check_path(link));
    TRY_VOID(check_path(target));
    std::string text(256, '\0');
    for (;;) {
        const ssize_t got = ::readlink(link.c_str(), text.data(), text.size());
        if (got < 0)
            return Error::os(errno);
        if (static_cast<std::size_t>(got) < text.size()) {
            text.resize(static_cast<std::size_t>(got));
            break;
        }
        text.resize(text.size() * 2);
    }
    if (::symlink(text.c_str(), target.c_str()) != 0)
        return Error::os(errno);
    return Ok{};
}

namespace {

// The folder part and the final name of a path, separators at the end ignored.
std::pair<std::string, std::string> split_final(const std::string& path) {
    std::string text = path;
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    const auto slash = text.rfind('/');
    if (slash == std::string::npos)
        return {".", text};
    return {slash == 0 ? "/" : text.substr(0, slash), text.substr(slash + 1)};
}

Result<void> remove_below(int folder, const std::string& name, dev_t device) {
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return Error::os(errno);
    if (S_ISDIR(info.st_mode) && info.st_dev == device) {
        UniqueFd inner(::openat(folder, name.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
        if (!inner)
            return Error::os(errno);
        // The names first, then the removals: removing while reading may skip names.
        std::vector<std::string> names;
        {
            DIR* dir = ::fdopendir(::dup(inner.get()));
            if (dir == nullptr)
                return Error::os(errno);
            while (const dirent* entry = ::readdir(dir))
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    names.emplace_back(entry->d_name);
            ::closedir(dir);
        }
        for (const auto& item : names)
            TRY_VOID(remove_below(inner.get(), item, device));
    }
    if (::unlinkat(folder, name.c_str(), S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0) != 0)
        return Error::os(errno);
    return Ok{};
}

} // namespace

Result<void> check_removable(const std::string& path) {
    TRY_VOID(check_path(path));
    const auto [folder, name] = split_final(path);
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return Error::os(errno);
    return Ok{};
}

Result<void> remove_tree(const std::string& path) {
    TRY_VOID(check_path(path));
    const auto [folder_path, name] = split_final(path);
    UniqueFd folder(::open(folder_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        return Error::os(errno);
    struct stat info {};
    if (::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return Error::os(errno);
    return remove_below(folder.get(), name, info.st_dev);
}

Result<void> rename_no_replace(const std::string& from, const std::string& to) {
    TRY_VOID(check_path(from));
    TRY_VOID(check_path(to));
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return Ok{};
    const int code = errno;
    if (code != EINVAL && code != ENOSYS)
        return Error::os(code);
    // A file system without the flag: a hard link cannot replace anything either. A folder
    // cannot be hard-linked; there the plain rename, which at worst replaces an empty folder
    // that appeared since the check, is what remains.
    auto own = own_metadata(from);
    if (!own)
        return std::move(own).error();
    if (own->is_directory()) {
        if (own_metadata(to))
            return Error::os(EEXIST);
        if (::rename(from.c_str(), to.c_str()) != 0)
            return Error::os(errno);
        return Ok{};
    }
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0) {
        const int link_code = errno;
        // Where hard links are refused too, report the rename's own failure.
        return Error::os(link_code == EPERM || link_code == EOPNOTSUPP ? code : link_code);
    }
    if (::unlink(from.c_str()) != 0) {
        const int unlink_code = errno;
        ::unlink(to.c_str());
        return Error::os(unlink_code);
    }
    return Ok{};
}

} // namespace tovik::files
