// The size of a pseudo terminal in character cells; the pixel sizes are always left at 0.
#pragma once

#include <cstdint>

namespace tovik::pty {

struct PtySize {
    std::uint16_t rows = 0;
    std::uint16_t cols = 0;
};

} // namespace tovik::pty
