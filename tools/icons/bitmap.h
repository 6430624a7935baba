// A square or rectangular image as the painter produces it: 8-bit R, G, B, A per pixel, straight
// (not premultiplied) alpha, rows top to bottom. Every encoder starts from this one layout so the
// icon files and the compiled-in window icon cannot drift apart.
#pragma once

#include <cstdint>
#include <vector>

namespace tovik::icons {

using Bytes = std::vector<std::uint8_t>;

struct Bitmap {
    unsigned width = 0;
    unsigned height = 0;
    Bytes rgba; // width * height * 4

    const std::uint8_t* pixel(unsigned x, unsigned y) const {
        return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
};

} // namespace tovik::icons
