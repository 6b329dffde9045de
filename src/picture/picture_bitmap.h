#pragma once
// The one in-memory form of a picture in the boot picture pipeline: a picture file is
// decoded into it once, at the edge; the scaler, the colour conversion and the fit work
// on it and never read a file header again.
#include <cstdint>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"

namespace zelmor {

// Rows top first, three bytes per pixel in the order red, green, blue; row r starts at
// r x stride. Made by MakePictureBitmap, so its size is within the source limits and its
// pixels hold every row.
struct PictureBitmap {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int64_t stride = 0;
    std::vector<std::uint8_t> pixels;

    [[nodiscard]] const std::uint8_t* Row(std::int64_t r) const { return pixels.data() + r * stride; }
    [[nodiscard]] std::uint8_t* Row(std::int64_t r) { return pixels.data() + r * stride; }
    bool operator==(const PictureBitmap&) const = default;
};

// Whether a width x height picture is within the limits below (no allocation).
[[nodiscard]] bool PictureBitmapFits(std::int64_t width, std::int64_t height);

// A black width x height bitmap. The pipeline's one check of a picture's size: at least
// one pixel each way, at most kMaxSourceSide each way and kMaxSourcePixels in all;
// `format` names the picture in the message ("BMP", "PNG", ...).
[[nodiscard]] Result<PictureBitmap> MakePictureBitmap(std::int64_t width, std::int64_t height, const char* format);

// The bitmap as a 24-bit BMP file image (54-byte header, rows bottom-up, padded), for
// the front ends that show or write it.
[[nodiscard]] std::vector<std::uint8_t> PictureBitmapToBmpFile(const PictureBitmap& bitmap);

}  // namespace zelmor
