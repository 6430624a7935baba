/*
 * Reads small files and links with a fixed bound on the bytes taken. The readers build on each
 * other: read_number parses what read_line returns, and read_line cuts its line from at most 4096
 * bytes of read_bounded. A failure at any level comes out as nullopt.
 */
#include "platform/sysinfo/bounded_read.h"

#include "common/unique_fd.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovik::sysinfo {

std::optional<std::string> read_bounded(const std::string& path, std::size_t limit) {
    // O_NONBLOCK keeps the open itself from waiting on a FIFO that has no writer. The type is then
    // checked on the descriptor, so the file that was checked is the file that gets read.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    std::string data;
    char buffer[16384];
    while (data.size() < limit) {
        // The last read is trimmed to what the limit leaves: with a limit of 20000, the reads ask
        // for at most 16384 and then 3616 bytes. Pseudo files may return less than asked, hence
        // the loop.
        const std::size_t want = std::min(sizeof buffer, limit - data.size());
        const ssize_t got = ::read(fd.get(), buffer, want);
        if (got > 0) {
            data.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            // A file that has nothing to give right now is as good as empty for a snapshot.
            if (errno == EAGAIN && !data.empty())
                break;
            return std::nullopt;
        }
    }
    return data;
}

std::optional<std::string> read_line(const std::string& path) {
    auto text = read_bounded(path, 4096);
    if (!text)
        return std::nullopt;
    // Without a newline, find gives npos and substr takes the whole text.
    std::string line = text->substr(0, text->find('\n'));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.pop_back();
    return line;
}

std::optional<unsigned long long> read_number(const std::string& path) {
    auto line = read_line(path);
    if (!line || line->empty())
        return std::nullopt;
    unsigned long long value = 0;
    const char* end = line->data() + line->size();
    auto [rest, error] = std::from_chars(line->data(), end, value);
    // The whole line must be the number: "42" passes, while "42 kB", " 42" and a value too large
    // for the type give nothing.
    if (error != std::errc() || rest != end)
        return std::nullopt;
    return value;
}

std::optional<std::string> read_link(const std::string& path) {
    char buffer[PATH_MAX];
    const ssize_t got = ::readlink(path.c_str(), buffer, sizeof buffer);
    // readlink cuts a long target without saying so, so a completely filled buffer counts as a
    // failure.
    if (got < 0 || static_cast<std::size_t>(got) >= sizeof buffer)
        return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(got));
}

} // namespace tovik::sysinfo
