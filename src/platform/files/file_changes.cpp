#include "platform/files/file_changes.h"

#include "common/unique_fd.h"
#include "platform/files/directory_reader.h"
#include "platform/files/file_metadata.h"
#include "platform/files/folder_chain.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tovik::files {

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

Result<std::string> link_text_at(int dir, const char* name) {
    std::string text(256, '\0');
    for (;;) {
        const ssize_t got = ::readlinkat(dir, name, text.data(), text.size());
        if (got < 0)
            return Error::os(errno);
        if (static_cast<std::size_t>(got) < text.size()) {
            text.resize(static_cast<std::size_t>(got));
            return text;
        }
        text.resize(text.size() * 2);
    }
}

// The names of a folder, all read before any is removed: removing while reading may skip some.
Result<std::vector<std::string>> names_in(int folder) {
    TRY_ASSIGN(auto reader, DirectoryReader::open_at(folder, ".", false));
    std::vector<std::string> names;
    while (auto item = reader.next())
        names.push_back(std::move(item->name));
    return names;
}

} // namespace

Result<void> create_new_file(const std::string& path) {
    TRY_ASSIGN(auto at, locate(path));
    UniqueFd fd(
        ::openat(at.dir(), at.rest(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
    if (!fd)
        return Error::os(errno);
    return Ok{};
}

Result<void> make_directory(const std::string& path) {
    TRY_ASSIGN(auto at, locate(path));
    if (::mkdirat(at.dir(), at.rest(), 0777) != 0)
        return Error::os(errno);
    return Ok{};
}

Result<void> make_directories(const std::string& path) {
    const auto failed_with = [](const Result<void>& outcome, int code) {
        return !outcome && outcome.error().kind() == ErrorKind::Os &&
               outcome.error().code() == code;
    };
    auto made = make_directory(path);
    if (failed_with(made, ENOENT)) {
        // Make the folders above first, from the outermost missing one down.
        std::string parent = path;
        while (!parent.empty() && parent.back() == '/')
            parent.pop_back();
        const auto slash = parent.rfind('/');
        if (slash != std::string::npos && slash != 0) {
            parent.resize(slash);
            TRY_VOID(make_directories(parent));
            made = make_directory(path);
        }
    }
    if (failed_with(made, EEXIST)) {
        if (auto metadata = followed_metadata(path); metadata && metadata->is_directory())
            return Ok{};
        // A file or a dangling link stands where a folder is wanted: nothing can go below it,
        // which is what the caller making a folder inside needs to hear, not that a name is
        // taken (which would send it on to the next free name).
        return Error::os(ENOTDIR);
    }
    return made;
}

Result<void> copy_link_at(int from_dir, const std::string& from, int to_dir,
                          const std::string& to) {
    TRY_VOID(check_path(from));
    TRY_VOID(check_path(to));
    TRY_ASSIGN(const std::string text, link_text_at(from_dir, from.c_str()));
    if (::symlinkat(text.c_str(), to_dir, to.c_str()) != 0)
        return Error::os(errno);
    return Ok{};
}

Result<void> check_removable(const std::string& path) {
    TRY_VOID(check_path(path));
    const auto [folder, name] = split_final(path);
    TRY_ASSIGN(auto at, locate(folder));
    if (::faccessat(at.dir(), at.rest(), W_OK | X_OK, AT_EACCESS) != 0)
        return Error::os(errno);
    return Ok{};
}

Result<void> remove_tree(const std::string& path) {
    TRY_VOID(check_path(path));
    const auto [folder_path, name] = split_final(path);
    TRY_ASSIGN(auto chain, FolderChain::open(folder_path));
    TRY_ASSIGN(int top, chain.fd());
    TRY_ASSIGN(auto own, metadata_at(top, name, false));
    if (!own.is_directory()) {
        if (::unlinkat(top, name.c_str(), 0) != 0)
            return Error::os(errno);
        return Ok{};
    }
    // A folder at a time, deepest first, each entered by name and never through a link; a folder
    // of another device (a mount inside) is not entered, and its removal fails as the system
    // refuses it.
    const std::uint64_t device = own.id.device;
    struct Pending {
        std::vector<std::string> names;
        std::size_t next = 0;
    };
    std::vector<Pending> pending;
    TRY_VOID(chain.enter(name, false));
    {
        TRY_ASSIGN(int fd, chain.fd());
        TRY_ASSIGN(auto names, names_in(fd));
        pending.push_back({std::move(names)});
    }
    while (!pending.empty()) {
        auto& folder = pending.back();
        TRY_ASSIGN(int fd, chain.fd());
        if (folder.next == folder.names.size()) {
            const std::string done = chain.name(chain.depth());
            pending.pop_back();
            chain.leave();
            TRY_ASSIGN(int above, chain.fd());
            if (::unlinkat(above, done.c_str(), AT_REMOVEDIR) != 0)
                return Error::os(errno);
            continue;
        }
        const std::string item = folder.names[folder.next++];
        TRY_ASSIGN(auto metadata, metadata_at(fd, item, false));
        if (metadata.is_directory() && metadata.id.device == device) {
            TRY_VOID(chain.enter(item, false));
            TRY_ASSIGN(int inner, chain.fd());
            TRY_ASSIGN(auto names, names_in(inner));
            pending.push_back({std::move(names)});
            continue;
        }
        if (::unlinkat(fd, item.c_str(), metadata.is_directory() ? AT_REMOVEDIR : 0) != 0)
            return Error::os(errno);
    }
    return Ok{};
}

Result<void> rename_no_replace(const std::string& from, const std::string& to) {
    TRY_ASSIGN(auto source, locate(from));
    TRY_ASSIGN(auto target, locate(to));
    if (::renameat2(source.dir(), source.rest(), target.dir(), target.rest(), RENAME_NOREPLACE) ==
        0)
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
        if (::renameat(source.dir(), source.rest(), target.dir(), target.rest()) != 0)
            return Error::os(errno);
        return Ok{};
    }
    if (::linkat(source.dir(), source.rest(), target.dir(), target.rest(), 0) != 0) {
        const int link_code = errno;
        // Where hard links are refused too, report the rename's own failure.
        return Error::os(link_code == EPERM || link_code == EOPNOTSUPP ? code : link_code);
    }
    if (::unlinkat(source.dir(), source.rest(), 0) != 0) {
        const int unlink_code = errno;
        ::unlinkat(target.dir(), target.rest(), 0);
        return Error::os(unlink_code);
    }
    return Ok{};
}

} // namespace tovik::files
