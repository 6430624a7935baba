/*
 * Picks the user's temporary base and makes folders below it. user_temp_folder creates whatever is
 * missing first and checks the final folder afterwards, so the check covers a folder that was
 * already there as well as a new one.
 */
#include "platform/installers/user_temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace tovik::platform {

namespace {

// mkdir -p, each missing piece private to this user.
Result<void> make_directories(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0)
        return Ok{};
    int error = errno;
    // EEXIST only says the name is taken, perhaps by a file or a link; the later
    // require_private_directory call settles what it is.
    if (error == EEXIST)
        return Ok{};
    if (error != ENOENT)
        return Error::os(error);
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return Error::os(error);
    TRY_VOID(make_directories(path.substr(0, slash)));
    // Another process may have made the folder since the first try, so EEXIST counts as success
    // here too.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return Error::os(errno);
    return Ok{};
}

} // namespace

Result<void> require_private_directory(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return Error::os(errno);
    // 077 covers every group and other bit: 0755 leaves 055 and is refused, 0700 leaves 0.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
        return Error::message(path + " is not a private folder of this user");
    return Ok{};
}

Result<std::string> user_temp_base() {
    if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && *tmpdir != '\0') {
        std::string base(tmpdir);
        // "/x//" becomes "/x", while a lone "/" is kept.
        while (base.size() > 1 && base.back() == '/')
            base.pop_back();
        return base;
    }
    std::string base = "/tmp/tovik-" + std::to_string(::geteuid());
    if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST)
        return Error::os(errno);
    TRY_VOID(require_private_directory(base));
    return base;
}

Result<std::string> user_temp_folder(std::string_view name) {
    TRY_ASSIGN(std::string base, user_temp_base());
    std::string folder = base + "/" + std::string(name);
    TRY_VOID(make_directories(folder));
    TRY_VOID(require_private_directory(folder));
    return folder;
}

} // namespace tovik::platform
