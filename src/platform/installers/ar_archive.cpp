/*
 * Walks an ar file from header to header with positioned reads, so only the 60-byte headers are
 * loaded and the descriptor's own position never moves. Each size field is checked against the
 * file's length before it is used to find the next header. The walk ends once the position reaches
 * or passes the end of the file, and the first bad header ends it with an error and no partial
 * list.
 */
#include "platform/installers/ar_archive.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tovik::platform {

namespace {

constexpr std::string_view magic = "!<arch>\n";
constexpr std::size_t header_size = 60;

// False means the file ended before `size` bytes came; an error means a read failed. Short reads
// go on from where they stopped.
Result<bool> read_exact(int fd, char* buffer, std::size_t size, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = ::pread(fd, buffer + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return Error::os(errno);
        }
        if (got == 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

Error damaged() {
    return Error::message("damaged ar archive");
}

} // namespace

Result<std::vector<ArMember>> read_ar_members(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return Error::os(errno);
    const auto file_size = static_cast<std::uint64_t>(info.st_size);

    char head[8];
    TRY_ASSIGN(bool whole, read_exact(fd, head, sizeof head, 0));
    if (!whole || std::string_view(head, sizeof head) != magic)
        return Error::message("not an ar archive");

    std::vector<ArMember> members;
    std::uint64_t at = magic.size();
    while (at < file_size) {
        char header[header_size];
        TRY_ASSIGN(bool full, read_exact(fd, header, header_size, at));
        if (!full || header[58] != '`' || header[59] != '\n')
            return damaged();
        std::string name(header, 16);
        // For a name of spaces alone the search gives npos, and npos + 1 is 0, so the whole name
        // is erased.
        name.erase(name.find_last_not_of(' ') + 1);
        if (!name.empty() && name.back() == '/')
            name.pop_back();
        // The size field: decimal digits, then spaces.
        std::uint64_t size = 0;
        std::string_view field(header + 48, 10);
        std::size_t digits = 0;
        for (char c : field) {
            if (c == ' ')
                break;
            if (c < '0' || c > '9')
                return damaged();
            // The field holds ten digits at most, so the value stays below 10^10 and cannot
            // overflow.
            size = size * 10 + static_cast<std::uint64_t>(c - '0');
            ++digits;
        }
        if (digits == 0 || field.substr(digits).find_first_not_of(' ') != std::string_view::npos)
            return damaged();
        const std::uint64_t data = at + header_size;
        // The size is compared with the room left, and the min keeps that subtraction from
        // wrapping should `data` lie past `file_size`.
        if (size > file_size - std::min(file_size, data))
            return damaged();
        if (members.size() == max_ar_members)
            return Error::message(std::string(not_a_package_text));
        members.push_back(ArMember{std::move(name), data, size});
        // A first member of 3 bytes has its data at 68, so the next header is at 68 + 3 + 1 = 72.
        at = data + size + (size % 2); // members start at even offsets
    }
    return members;
}

} // namespace tovik::platform
