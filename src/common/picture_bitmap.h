#pragma once
// The one in-memory form of a colour picture. A picture file is decoded into it once, at
// the edge (the import's BMP, JPEG and PNG readers, the MPEG decoder's output); the scaler,
// the colour conversion, the encoder, the font and TV pictures and the window work on it,
// and a file is written from it only where one is written (BMP, PNG).
#include <cstdint>
#include <vector>

#include "common/error.h"

namespace zelmor {

// Colours as 0xRRGGBB.
inline constexpr std::uint32_t kWhite = 0xFFFFFF;
inline constexpr std::uint32_t kBlack = 0x000000;

// Rows top first, three bytes per pixel in the order red, green, blue; row r starts at
// 3 x width x r. Pictures from outside are made by MakePictureBitmap, so their size is
// within the source limits; the constructor serves drawings whose size the caller bounds.
struct PictureBitmap {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;

    PictureBitmap() = default;
    // A width x height picture in one colour; an empty one when a side is below 1.
    PictureBitmap(std::int32_t w, std::int32_t h, std::uint32_t colour);

    [[nodiscard]] const std::uint8_t* Row(std::int64_t r) const { return pixels.data() + r * RowBytes(); }
    [[nodiscard]] std::uint8_t* Row(std::int64_t r) { return pixels.data() + r * RowBytes(); }
    [[nodiscard]] std::int64_t RowBytes() const { return 3 * std::int64_t{width}; }

    [[nodiscard]] bool Contains(std::int64_t x, std::int64_t y) const {
        return x >= 0 && y >= 0 && x < width && y < height;
    }
    // Writes outside the picture are dropped.
    void Set(std::int64_t x, std::int64_t y, std::uint32_t colour) {
        if (!Contains(x, y)) return;
        std::uint8_t* p = Row(y) + 3 * x;
        p[0] = static_cast<std::uint8_t>(colour >> 16);
        p[1] = static_cast<std::uint8_t>(colour >> 8);
        p[2] = static_cast<std::uint8_t>(colour);
    }
    // The pixel's colour; white outside the picture.
    [[nodiscard]] std::uint32_t At(std::int64_t x, std::int64_t y) const {
        if (!Contains(x, y)) return kWhite;
        const std::uint8_t* p = Row(y) + 3 * x;
        return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    }
    bool operator==(const PictureBitmap&) const = default;
};

// Whether a width x height picture is within the limits below (no allocation).
[[nodiscard]] bool PictureBitmapFits(std::int64_t width, std::int64_t height);

// A black width x height bitmap. The pipeline's one check of a picture's size: at least
// one pixel each way, at most kMaxSourceSide each way and kMaxSourcePixels in all;
// `format` names the picture in the message ("BMP", "PNG", ...).
[[nodiscard]] Result<PictureBitmap> MakePictureBitmap(std::int64_t width, std::int64_t height, const char* format);

}  // namespace zelmor
