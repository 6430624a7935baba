/*
 * Builds a Windows icon file in memory: a 6-byte header, one 16-byte directory entry per image,
 * then the image payloads in the same order. Each image is encoded first, as PNG or as a DIB
 * depending on its size, because the directory has to state every payload's length and offset. All
 * numbers are written byte by byte, low byte first, so the result does not depend on the host's
 * byte order.
 */
#include "ico_encoder.h"

#include "png_encoder.h"

#include <string>

namespace tovik::icons {

namespace {

constexpr std::size_t ICONDIR_BYTES = 6;
constexpr std::size_t ICONDIRENTRY_BYTES = 16;
constexpr std::uint32_t BITMAPINFOHEADER_BYTES = 40;
constexpr std::uint16_t ICON_TYPE = 1;
constexpr std::uint16_t BITS_PER_PIXEL = 32;

void put_u8(Bytes& out, std::uint8_t v) {
    out.push_back(v);
}
void put_u16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_u32(Bytes& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The directory stores 256 as 0: the field is one byte.
std::uint8_t dimension_byte(unsigned px) {
    // Only meaningful for 1 to 256, which encode_ico checks before it builds the directory.
    return px >= 256 ? 0 : static_cast<std::uint8_t>(px);
}

} // namespace

Bytes encode_icon_dib(const Bitmap& image) {
    const std::uint32_t w = image.width, h = image.height;
    // Mask rows hold one bit per pixel, padded to whole 32-bit words: 16 px gives 47 / 32 = 1
    // word, or 4 bytes, and 33 px gives 64 / 32 = 2 words, or 8 bytes.
    const std::uint32_t mask_row_bytes = (w + 31) / 32 * 4;
    const std::uint32_t colour_bytes = w * h * 4;
    const std::uint32_t mask_bytes = mask_row_bytes * h;

    Bytes out;
    out.reserve(BITMAPINFOHEADER_BYTES + colour_bytes + mask_bytes);
    put_u32(out, BITMAPINFOHEADER_BYTES);
    put_u32(out, w);
    put_u32(out, h * 2);
    put_u16(out, 1); // planes
    put_u16(out, BITS_PER_PIXEL);
    put_u32(out, 0); // BI_RGB
    put_u32(out, colour_bytes + mask_bytes);
    put_u32(out, 0); // horizontal resolution
    put_u32(out, 0); // vertical resolution
    put_u32(out, 0); // palette colours
    put_u32(out, 0); // important colours

    // The counter is unsigned, so the test decrements after comparing; the body sees h - 1 down to
    // 0 and the loop ends without wrapping.
    for (std::uint32_t row = h; row-- > 0;) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint8_t* p = image.pixel(x, row);
            out.insert(out.end(), {p[2], p[1], p[0], p[3]});
        }
    }
    for (std::uint32_t row = h; row-- > 0;) {
        std::size_t row_start = out.size();
        // New bytes start at zero, so padding bits and pixels that are not fully transparent need
        // no further work.
        out.resize(row_start + mask_row_bytes, 0);
        for (std::uint32_t x = 0; x < w; ++x) {
            // The leftmost pixel is the highest bit: x = 1 sets 0x40 in byte 0, x = 9 sets 0x40 in
            // byte 1. Partly transparent pixels stay clear and rely on their alpha byte.
            if (image.pixel(x, row)[3] == 0)
                out[row_start + x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
        }
    }
    return out;
}

Result<Bytes> encode_ico(std::span<const Bitmap> images) {
    // The image count is a 16-bit field, hence the upper limit.
    if (images.empty() || images.size() > 0xffff)
        return Error::message("icon file: needs between 1 and 65535 images");
    std::vector<Bytes> payloads;
    for (const Bitmap& image : images) {
        if (image.width != image.height || image.width == 0 || image.width > ICO_MAX_PX)
            return Error::message("icon file: image of " + std::to_string(image.width) + "x" +
                                  std::to_string(image.height) +
                                  " px; images must be square, 1 to 256 px");
        if (image.width >= ICO_PNG_FROM_PX) {
            TRY_ASSIGN(Bytes png, encode_png(image));
            payloads.push_back(std::move(png));
        } else {
            payloads.push_back(encode_icon_dib(image));
        }
    }

    Bytes out;
    put_u16(out, 0); // reserved
    put_u16(out, ICON_TYPE);
    put_u16(out, static_cast<std::uint16_t>(images.size()));
    // Payloads start right after the directory: two images give 6 + 2 * 16 = 38. Each entry then
    // advances the offset by its payload's length, so the payloads must be appended in this same
    // order with nothing between them.
    std::size_t offset = ICONDIR_BYTES + ICONDIRENTRY_BYTES * images.size();
    for (std::size_t i = 0; i < images.size(); ++i) {
        put_u8(out, dimension_byte(images[i].width));
        put_u8(out, dimension_byte(images[i].height));
        put_u8(out, 0);  // palette colours: none
        put_u8(out, 0);  // reserved
        put_u16(out, 1); // planes
        put_u16(out, BITS_PER_PIXEL);
        put_u32(out, static_cast<std::uint32_t>(payloads[i].size()));
        put_u32(out, static_cast<std::uint32_t>(offset));
        offset += payloads[i].size();
    }
    for (const Bytes& payload : payloads)
        out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

} // namespace tovik::icons
