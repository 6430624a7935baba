#include "signin/signin_log.h"

#include <cstdio>
#include <string>

namespace tovik::signin {

void signin_log(std::string_view message) {
    std::string line = "[tovik-signin] ";
    line += message;
    line += '\n';
    // One write while the stream is held, so lines of different threads never interleave.
    flockfile(stderr);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    funlockfile(stderr);
}

} // namespace tovik::signin
