#include "main/executable_path.h"

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace tovik {

Result<std::string> current_executable_path() {
    std::string path(PATH_MAX, '\0');
    ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0)
        return Error::os(errno);
    // readlink truncates silently; a path that fills the buffer may have been cut.
    if (static_cast<std::size_t>(length) == path.size())
        return Error::os(ENAMETOOLONG);
    path.resize(static_cast<std::size_t>(length));
    return path;
}

} // namespace tovik
