// Checks the generated icon.ico against the reader's view of the format, and the compiled-in
// window icon against the 16 px image inside it.
#include "manifest/window_icon.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tovik::manifest {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint16_t u16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8);
}
std::uint32_t u32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(u16(b, at)) | static_cast<std::uint32_t>(u16(b, at + 2))
                                                        << 16;
}

struct Entry {
    unsigned size_px;
    std::uint32_t bytes;
    std::uint32_t offset;
};

class WindowIconFile : public ::testing::Test {
  protected:
    void SetUp() override {
        ico = read_file(TOVIK_ICON_ICO_PATH);
        ASSERT_GE(ico.size(), 6u) << TOVIK_ICON_ICO_PATH;
        ASSERT_EQ(u16(ico, 0), 0u) << "reserved";
        ASSERT_EQ(u16(ico, 2), 1u) << "type: icon";
        std::size_t count = u16(ico, 4);
        ASSERT_GE(ico.size(), 6 + 16 * count);
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t at = 6 + 16 * i;
            unsigned width = ico[at] == 0 ? 256 : ico[at];
            unsigned height = ico[at + 1] == 0 ? 256 : ico[at + 1];
            EXPECT_EQ(width, height) << "entry " << i;
            EXPECT_EQ(ico[at + 2], 0u) << "entry " << i << ": palette colours";
            EXPECT_EQ(ico[at + 3], 0u) << "entry " << i << ": reserved";
            EXPECT_EQ(u16(ico, at + 4), 1u) << "entry " << i << ": planes";
            EXPECT_EQ(u16(ico, at + 6), 32u) << "entry " << i << ": bit count";
            Entry e{width, u32(ico, at + 8), u32(ico, at + 12)};
            ASSERT_LE(std::size_t{e.offset} + e.bytes, ico.size()) << "entry " << i;
            entries.push_back(e);
        }
    }

    // The pixels of a DIB entry as the window icon stores them: top-down RGBA.
    Bytes dib_as_rgba(const Entry& e) const {
        const unsigned n = e.size_px;
        Bytes rgba(std::size_t{n} * n * 4);
        const std::size_t pixels = e.offset + 40;
        for (unsigned y = 0; y < n; ++y) {
            const std::size_t row = pixels + std::size_t{n - 1 - y} * n * 4;
            for (unsigned x = 0; x < n; ++x) {
                const std::uint8_t* bgra = &ico.at(row + std::size_t{x} * 4);
                std::uint8_t* out = &rgba[(std::size_t{y} * n + x) * 4];
                out[0] = bgra[2];
                out[1] = bgra[1];
                out[2] = bgra[0];
                out[3] = bgra[3];
            }
        }
        return rgba;
    }

    Bytes ico;
    std::vector<Entry> entries;
};

TEST_F(WindowIconFile, HoldsSevenSizesInOrder) {
    const std::vector<unsigned> expected = {16, 24, 32, 48, 64, 128, 256};
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(entries[i].size_px, expected[i]) << "entry " << i;
    // The 256 px entry is the only one whose directory bytes are 0.
    EXPECT_EQ(ico[6 + 16 * 6], 0u);
    EXPECT_EQ(ico[6 + 16 * 6 + 1], 0u);
}

TEST_F(WindowIconFile, SmallSizesAreThirtyTwoBitDibsWithAMatchingMask) {
    ASSERT_EQ(entries.size(), 7u);
    for (std::size_t i = 0; i < 6; ++i) {
        const Entry& e = entries[i];
        SCOPED_TRACE(std::to_string(e.size_px) + " px");
        const unsigned n = e.size_px;
        const std::size_t mask_row = (n + 31) / 32 * 4;
        ASSERT_EQ(e.bytes, 40 + std::size_t{n} * n * 4 + mask_row * n);
        EXPECT_EQ(u32(ico, e.offset), 40u) << "header size";
        EXPECT_EQ(u32(ico, e.offset + 4), n) << "width";
        EXPECT_EQ(u32(ico, e.offset + 8), 2 * n) << "height counts colour and mask rows";
        EXPECT_EQ(u16(ico, e.offset + 12), 1u) << "planes";
        EXPECT_EQ(u16(ico, e.offset + 14), 32u) << "bit count";
        EXPECT_EQ(u32(ico, e.offset + 16), 0u) << "compression";

        // Both are bottom-up, so row r of the colour data and row r of the mask are one row.
        const std::size_t colour = e.offset + 40;
        const std::size_t mask = colour + std::size_t{n} * n * 4;
        std::size_t mismatches = 0;
        for (unsigned r = 0; r < n; ++r) {
            for (unsigned x = 0; x < n; ++x) {
                bool transparent = ico[colour + (std::size_t{r} * n + x) * 4 + 3] == 0;
                bool masked = ico[mask + r * mask_row + x / 8] & (0x80 >> (x % 8));
                mismatches += transparent != masked;
            }
            for (std::size_t pad = (n + 7) / 8; pad < mask_row; ++pad)
                EXPECT_EQ(ico[mask + r * mask_row + pad], 0u) << "mask padding, row " << r;
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

TEST_F(WindowIconFile, LargestSizeIsAnEmbeddedPng) {
    ASSERT_EQ(entries.size(), 7u);
    const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    ASSERT_GE(entries[6].bytes, 8u);
    EXPECT_EQ(std::memcmp(&ico[entries[6].offset], signature, 8), 0);
}

TEST_F(WindowIconFile, WindowIconIsTheSixteenPixelImage) {
    ASSERT_FALSE(entries.empty());
    ASSERT_EQ(entries[0].size_px, 16u);
    ASSERT_EQ(DEFAULT_WINDOW_ICON.width, 16u);
    ASSERT_EQ(DEFAULT_WINDOW_ICON.height, 16u);
    Bytes from_ico = dib_as_rgba(entries[0]);
    Bytes compiled(DEFAULT_WINDOW_ICON.rgba, DEFAULT_WINDOW_ICON.rgba + 16 * 16 * 4);
    ASSERT_EQ(from_ico.size(), 1024u);
    for (std::size_t i = 0; i < from_ico.size(); ++i) {
        ASSERT_EQ(from_ico[i], compiled[i])
            << "pixel " << (i / 4) % 16 << "," << i / 64 << " channel " << i % 4;
    }
}

TEST_F(WindowIconFile, CornersAreTransparentAndTheCentreOpaque) {
    ASSERT_EQ(entries.size(), 7u);
    for (std::size_t i = 0; i < 6; ++i) {
        const unsigned n = entries[i].size_px;
        SCOPED_TRACE(std::to_string(n) + " px");
        Bytes rgba = dib_as_rgba(entries[i]);
        auto alpha = [&](unsigned x, unsigned y) { return rgba[(std::size_t{y} * n + x) * 4 + 3]; };
        EXPECT_EQ(alpha(0, 0), 0u) << "top left";
        EXPECT_EQ(alpha(n - 1, 0), 0u) << "top right";
        EXPECT_EQ(alpha(n - 1, n - 1), 0u) << "bottom right";
        EXPECT_EQ(alpha(0, n - 1), 0u) << "bottom left";
        EXPECT_EQ(alpha(n / 2, n / 2), 255u) << "centre";
    }
    const std::uint8_t* window = DEFAULT_WINDOW_ICON.rgba;
    EXPECT_EQ(window[3], 0u) << "window icon, pixel 0,0";
    EXPECT_EQ(window[(8 * 16 + 8) * 4 + 3], 255u) << "window icon, centre";
}

} // namespace
} // namespace tovik::manifest
