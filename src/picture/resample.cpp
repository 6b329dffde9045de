/*
 * Resizes 3-byte-per-pixel bitmaps by picking source pixels at a fixed step rather than filtering.
 * ResampleBitmap runs the horizontal pass, then the vertical pass on that result, and skips a side
 * whose size is unchanged. Both passes add the step to a running sum and turn it into a 1-based
 * source index with Pick.
 */
#include "picture/resample.h"

#include <algorithm>

namespace zelmor {
namespace {

// Truncating mean of each of the three channels: 3 and 4 give 3.
void Average(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out) {
    for (int i = 0; i < 3; ++i) out[i] = static_cast<std::uint8_t>((a[i] + b[i]) >> 1);
}

// The source pixel index picked after `acc` advanced: 1 below 1.0, else trunc(acc),
// never past `limit` (the accumulated step can only reach it by rounding).
std::int64_t Pick(double acc, std::int64_t limit) {
    const std::int64_t k = acc < 1.0 ? 1 : static_cast<std::int64_t>(acc);
    return std::clamp<std::int64_t>(k, 1, limit);
}

}  // namespace

Result<PictureBitmap> ResampleRows(const PictureBitmap& source, std::int32_t newWidth) {
    auto made = MakePictureBitmap(newWidth, source.height, "目标");
    if (!made) return made;
    PictureBitmap& destination = *made;
    const std::int64_t w = source.width;
    // For example, going from 720 to 352 wide gives a step of about 2.045. Output 0 picks source
    // pixel 1 and averages it with pixel 0, where `previous` starts. Output 1 picks pixel 3 and
    // averages it with pixel 1.
    const double step = static_cast<double>(w) / static_cast<double>(newWidth);
    for (std::int64_t row = 0; row < source.height; ++row) {
        const std::uint8_t* in = source.Row(row);
        std::uint8_t* out = destination.Row(row);
        double acc = 0.0;
        const std::uint8_t* previous = in;
        for (std::int64_t x = 0; x < newWidth; ++x) {
            acc += step;
            const std::uint8_t* picked = in + 3 * (Pick(acc, w) - 1);
            Average(picked, previous, out + 3 * x);
            previous = picked;
        }
    }
    return made;
}

Result<PictureBitmap> ResampleColumns(const PictureBitmap& source, std::int32_t newHeight) {
    auto made = MakePictureBitmap(source.width, newHeight, "目标");
    if (!made) return made;
    PictureBitmap& destination = *made;
    const std::int64_t w = source.width, h = source.height;
    // Rows and columns counted from 1, rows from the top.
    auto sourcePixel = [&](std::int64_t r, std::int64_t x) { return source.Row(r - 1) + 3 * (x - 1); };
    // For example, going from 576 to 288 rows gives a step of 2. Output row 1 picks row 2 and
    // averages it with row 1, and row 3 becomes the next partner. Each output row r then mixes
    // rows 2r - 1 and 2r. Output row 288 picks the last row and is a copy.
    const double step = static_cast<double>(h) / static_cast<double>(newHeight);
    for (std::int64_t x = 1; x <= w; ++x) {
        double acc = 0.0;
        const std::uint8_t* previous = sourcePixel(1, x);
        for (std::int64_t r = 1; r <= newHeight; ++r) {
            acc += step;
            const std::int64_t k = Pick(acc, h);
            const std::uint8_t* picked = sourcePixel(k, x);
            std::uint8_t* out = destination.Row(r - 1) + 3 * (x - 1);
            // The first column and any pick of the last row are copied unaveraged; `previous`
            // keeps its value in that case.
            if (k >= h || x == 1) {
                std::copy_n(picked, 3, out);
            } else {
                Average(picked, previous, out);
                previous = sourcePixel(k + 1, x);
            }
        }
    }
    return made;
}

Result<PictureBitmap> ResampleBitmap(const PictureBitmap& source, std::int32_t newWidth, std::int32_t newHeight) {
    const bool widthDiffers = source.width != newWidth, heightDiffers = source.height != newHeight;
    if (widthDiffers && heightDiffers) {
        auto rows = ResampleRows(source, newWidth);
        if (!rows) return rows;
        return ResampleColumns(*rows, newHeight);
    }
    if (widthDiffers) return ResampleRows(source, newWidth);
    if (heightDiffers) return ResampleColumns(source, newHeight);
    // Both sides are unchanged, so the source is returned as it is, with no pass run.
    return source;
}

}  // namespace zelmor
