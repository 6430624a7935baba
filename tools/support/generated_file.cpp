#include "generated_file.h"

#include "common/unique_fd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace tovik::tools {

namespace {

Result<void> write_all(int fd, std::string_view content, const std::string& path) {
    std::size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Error::os(errno, "write " + path);
        }
        done += static_cast<std::size_t>(n);
    }
    return Ok{};
}

} // namespace

Result<std::string> read_whole_file(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return Error::os(errno, "open " + path);
    std::string text;
    char buffer[16384];
    while (true) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Error::os(errno, "read " + path);
        }
        if (n == 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

Result<WriteOutcome> write_if_changed(const std::string& path, std::string_view content) {
    Result<std::string> existing = read_whole_file(path);
    if (existing.ok() && existing->size() == content.size() &&
        std::memcmp(existing->data(), content.data(), content.size()) == 0)
        return WriteOutcome::Unchanged;
    if (!existing.ok() && existing.error().code() != ENOENT)
        return std::move(existing).error();

    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
        if (ec)
            return Error::os(ec.value(), "create directory " + parent.string());
    }

    std::string temporary = path + ".tmp";
    {
        UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (!fd)
            return Error::os(errno, "open " + temporary);
        if (Result<void> written = write_all(fd.get(), content, temporary); !written) {
            ::unlink(temporary.c_str());
            return std::move(written).error();
        }
        if (::close(fd.release()) != 0) {
            int saved = errno;
            ::unlink(temporary.c_str());
            return Error::os(saved, "close " + temporary);
        }
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        int saved = errno;
        ::unlink(temporary.c_str());
        return Error::os(saved, "rename " + temporary + " to " + path);
    }
    return WriteOutcome::Written;
}

Result<WriteOutcome> write_if_changed(const std::string& path,
                                      const std::vector<std::uint8_t>& content) {
    return write_if_changed(
        path, std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
}

} // namespace tovik::tools
