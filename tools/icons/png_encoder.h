// PNG encoding through libpng.
#pragma once

#include "bitmap.h"
#include "common/result.h"

namespace tovik::icons {

// The PNG file for `image`, 8-bit RGBA. The output depends only on the pixels (no time chunk),
// so an unchanged icon encodes to identical bytes.
Result<Bytes> encode_png(const Bitmap& image);

// The reverse, for checking what was written: 8-bit RGBA whatever the file's own format.
Result<Bitmap> decode_png(const Bytes& png);

} // namespace tovik::icons
