// The Windows icon container, as browsers and Windows read it.
#pragma once

#include "bitmap.h"
#include "common/result.h"

#include <span>

namespace tovik::icons {

// Images this size and larger are stored as PNG; smaller ones as 32-bit DIBs, which every reader
// of the format understands.
constexpr unsigned ICO_PNG_FROM_PX = 256;
constexpr unsigned ICO_MAX_PX = 256;

// An .ico holding `images` in the order given. Each must be square, 1 to 256 pixels.
Result<Bytes> encode_ico(std::span<const Bitmap> images);

// The 32-bit DIB of one icon image: BITMAPINFOHEADER (height doubled, as the format counts the
// colour rows and the mask rows together), bottom-up BGRA rows, then the 1-bit AND mask with a
// bit set where the pixel is fully transparent.
Bytes encode_icon_dib(const Bitmap& image);

} // namespace tovik::icons
