/*
 * Finds the sign-in directory from the environment, opens it, and keeps the sign-out stamp in a
 * small text file inside. shared_dir_from picks the path and marks the fallback under the
 * temporary directory; that mark decides how strictly open_signin_dir examines what it opens. The
 * marker is read and written relative to the descriptor this returns. Neither operation creates
 * the directory, so it has to exist before a write. Reading turns a failure into 0, while writing
 * reports it.
 */
#include "shared_signin/signin_dir.h"

#include "common/unicode_trim.h"
#include "common/utf8.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace tovik::signin {

namespace {

// An empty variable counts as unset, so the choice moves on to the next place instead of building
// a path from nothing.
std::optional<std::string> non_empty(const EnvLookup& env, std::string_view name) {
    auto value = env(name);
    if (value && value->empty())
        return std::nullopt;
    return value;
}

std::optional<std::string> process_env(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

Result<void> make_directory(const std::filesystem::path& path) {
    std::error_code error;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), error);
    if (error)
        return Error::os(error.value(), "create " + path.parent_path().string());
    // The last directory is made with mkdir because create_directories would give it 0777 less the
    // umask. EEXIST passes here, and the open that follows judges what is already there.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return Error::os(errno, "create " + path.string());
    return Ok{};
}

} // namespace

std::uint32_t home_hash(const std::optional<std::string>& home) {
    // The low half of the starting value is 84222325, so an unset, empty or ill-formed HOME leads
    // to one and the same directory name.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    if (home && is_well_formed_utf8(*home)) {
        for (unsigned char byte : *home) {
            hash ^= byte;
            hash *= 0x100000001b3ull;
        }
    }
    return static_cast<std::uint32_t>(hash);
}

SigninDir shared_dir_from(const EnvLookup& env, const std::filesystem::path& temp_dir) {
    if (auto own = non_empty(env, "TOVIK_SIGNIN_DIR"))
        return {std::filesystem::path(*own), false};
    char name[32];
    std::snprintf(name, sizeof name, "tovik-signin-%08x", home_hash(env("HOME")));
    if (auto runtime = non_empty(env, "XDG_RUNTIME_DIR"))
        return {std::filesystem::path(*runtime) / name, false};
    return {temp_dir / name, true};
}

SigninDir shared_dir() {
    std::error_code error;
    std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error)
        temp = "/tmp";
    return shared_dir_from(process_env, temp);
}

Result<UniqueFd> open_signin_dir(const SigninDir& dir, bool create) {
    if (create)
        TRY_VOID(make_directory(dir.path));
    // O_NOFOLLOW concerns only the last component of the path; links in its parents are still
    // followed.
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (dir.in_shared_tmp ? O_NOFOLLOW : 0);
    UniqueFd fd(::open(dir.path.c_str(), flags));
    if (!fd)
        return Error::os(errno, "open " + dir.path.string());
    if (dir.in_shared_tmp) {
        struct stat info {};
        // fstat asks about the directory already open, so the answer holds for the descriptor
        // returned even if the path is changed meanwhile.
        if (::fstat(fd.get(), &info) != 0)
            return Error::os(errno, "stat " + dir.path.string());
        if (info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            return Error::message(dir.path.string() +
                                  ": not a private directory of this user; refusing to use it");
    }
    return fd;
}

std::int64_t parse_signed_out_at(std::string_view bytes) {
    if (!is_well_formed_utf8(bytes))
        return 0;
    std::string_view text = trim_unicode_whitespace(bytes);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return 0;
    // Accumulate as unsigned so that the magnitude of the smallest value fits.
    std::uint64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        unsigned digit = static_cast<unsigned>(c - '0');
        // Tested before multiplying, as unsigned arithmetic would wrap silently:
        // 99999999999999999999999 stops here, while 12345678901234567890 still fits and is turned
        // down by the range test after the loop.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return 0;
        magnitude = magnitude * 10 + digit;
    }
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!negative)
        return magnitude <= max ? static_cast<std::int64_t>(magnitude) : 0;
    // The negative side reaches one further: 9223372036854775808 passes with a minus sign, and 0 -
    // magnitude then gives the bit pattern of the smallest value.
    if (magnitude > max + 1)
        return 0;
    return static_cast<std::int64_t>(0 - magnitude);
}

std::int64_t read_signed_out_at(const SigninDir& dir) {
    auto dir_fd = open_signin_dir(dir, false);
    if (!dir_fd)
        return 0;
    UniqueFd fd(::openat(dir_fd->get(), kMarkerName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        return 0;
    std::string bytes;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return 0;
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return parse_signed_out_at(bytes);
}

std::int64_t next_signed_out_at(std::int64_t previous, std::int64_t now) {
    // Added as unsigned because signed overflow is undefined. With 5000 before and a clock set
    // back to 1000 the result is 5001, so the stamp still rises.
    auto following = static_cast<std::int64_t>(static_cast<std::uint64_t>(previous) + 1u);
    return std::max(now, following);
}

Result<void> write_signed_out_at(const SigninDir& dir, std::int64_t stamp) {
    TRY_ASSIGN(UniqueFd dir_fd, open_signin_dir(dir, false));
    // O_TRUNC drops the old digits, so a short stamp leaves nothing of a longer one behind. The
    // mode 0600 applies only when the file is created.
    UniqueFd fd(::openat(dir_fd.get(), kMarkerName,
                         O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd)
        return Error::os(errno, "open " + (dir.path / kMarkerName).string());
    std::string text = std::to_string(stamp) + "\n";
    std::string_view rest = text;
    // One write may take only part of the text; the loop goes on with what is left.
    while (!rest.empty()) {
        ssize_t n = ::write(fd.get(), rest.data(), rest.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Error::os(errno, "write " + (dir.path / kMarkerName).string());
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    return Ok{};
}

} // namespace tovik::signin
