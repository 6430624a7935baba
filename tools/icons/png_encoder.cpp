/*
 * Converts between RGBA bitmaps and PNG bytes held in memory. Both directions keep the libpng
 * state in a local guard whose destructor also releases it on early returns. A failed libpng call
 * becomes an error carrying the library's own message.
 */
#include "png_encoder.h"

#include <png.h>

#include <string>

namespace tovik::icons {

namespace {

// The simplified libpng interface reports failures through the image, not through longjmp, which
// keeps C++ objects out of libpng's error unwinding.
struct PngImage {
    png_image image{};
    PngImage() { image.version = PNG_IMAGE_VERSION; }
    // A copy would share the opaque libpng pointer, which would then be freed twice.
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
    ~PngImage() { png_image_free(&image); }
};

} // namespace

Result<Bytes> encode_png(const Bitmap& image) {
    // libpng gets only a pointer and relies on width and height, so the buffer must match them:
    // 16x16 pixels need 1024 bytes.
    if (image.width == 0 || image.height == 0 ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4)
        return Error::message(
            "PNG encoding: the image is empty or its pixel buffer is the wrong size");
    PngImage png;
    png.image.width = image.width;
    png.image.height = image.height;
    png.image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // A first pass without a buffer measures the file.
    if (!png_image_write_to_memory(&png.image, nullptr, &size, 0, image.rgba.data(), 0, nullptr))
        return Error::message(std::string("PNG encoding: ") + png.image.message);
    Bytes out(size);
    if (!png_image_write_to_memory(&png.image, out.data(), &size, 0, image.rgba.data(), 0, nullptr))
        return Error::message(std::string("PNG encoding: ") + png.image.message);
    out.resize(size);
    return out;
}

Result<Bitmap> decode_png(const Bytes& png) {
    PngImage decoder;
    if (!png_image_begin_read_from_memory(&decoder.image, png.data(), png.size()))
        return Error::message(std::string("PNG decoding: ") + decoder.image.message);
    // Must be set between the two read calls: libpng converts to this format, and PNG_IMAGE_SIZE
    // below derives the buffer size from it.
    decoder.image.format = PNG_FORMAT_RGBA;
    Bitmap image{decoder.image.width, decoder.image.height, Bytes(PNG_IMAGE_SIZE(decoder.image))};
    if (!png_image_finish_read(&decoder.image, nullptr, image.rgba.data(), 0, nullptr))
        return Error::message(std::string("PNG decoding: ") + decoder.image.message);
    return image;
}

} // namespace tovik::icons
