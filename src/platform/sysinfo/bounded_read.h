// Reading the small pseudo files of /proc and /sys without trusting them: a file that would block
// or that is far larger than its kind ever is must not hold up the event-loop thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tovik::sysinfo {

inline constexpr std::size_t small_file_limit = 64 * 1024;

// At most `limit` bytes of the regular file at `path`, or nothing when it cannot be opened or is
// not a regular file (a FIFO or device planted there is never read). It is opened non-blocking.
std::optional<std::string> read_bounded(const std::string& path,
                                        std::size_t limit = small_file_limit);

// The first line of the file, white space at its end removed; what most sysfs files hold.
std::optional<std::string> read_line(const std::string& path);

// The file's first line read as a decimal unsigned number.
std::optional<unsigned long long> read_number(const std::string& path);

// The target of a symbolic link, or nothing.
std::optional<std::string> read_link(const std::string& path);

} // namespace tovik::sysinfo
