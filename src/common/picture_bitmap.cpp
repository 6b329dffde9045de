/*
 * Makes colour bitmaps. The constructor fills a picture in one colour, and MakePictureBitmap
 * checks an outside picture's size against the source limits before anything is allocated.
 */
#include "common/picture_bitmap.h"

#include <string>

#include "common/limits.h"

namespace zelmor {

// A side below 1 zeroes both sides, so the vector is empty. The 64-bit product keeps 3 x width x
// height from overflowing int. The vector starts filled with the red byte, so only green and blue
// still need writing.
PictureBitmap::PictureBitmap(std::int32_t w, std::int32_t h, std::uint32_t colour)
    : width(w > 0 && h > 0 ? w : 0), height(w > 0 && h > 0 ? h : 0),
      pixels(static_cast<std::size_t>(3 * std::int64_t{width} * height), static_cast<std::uint8_t>(colour >> 16)) {
    const auto green = static_cast<std::uint8_t>(colour >> 8), blue = static_cast<std::uint8_t>(colour);
    // When red, green and blue are equal, as for kBlack and kWhite, the red fill is already the
    // whole colour.
    if (pixels.empty() || (pixels[0] == green && green == blue)) return;  // a grey is filled already
    for (std::size_t at = 0; at < pixels.size(); at += 3) {
        pixels[at + 1] = green;
        pixels[at + 2] = blue;
    }
}

bool PictureBitmapFits(std::int64_t width, std::int64_t height) {
    // The product is computed only after both sides pass kMaxSourceSide, so it is at most about
    // 2^30 and cannot overflow.
    return width >= 1 && height >= 1 && width <= kMaxSourceSide && height <= kMaxSourceSide &&
           width * height <= kMaxSourcePixels;
}

Result<PictureBitmap> MakePictureBitmap(std::int64_t width, std::int64_t height, const char* format) {
    // A side below one is a corrupt file, reported apart from TooLarge.
    if (width < 1 || height < 1) return Fail(ErrorCode::CorruptData, std::string(format) + " 图像尺寸为零");
    if (!PictureBitmapFits(width, height))
        return Fail(ErrorCode::TooLarge, std::string(format) + " 图像太大: " + std::to_string(width) + "x" +
                                             std::to_string(height) + " (每边最多 kMaxSourceSide = " +
                                             std::to_string(kMaxSourceSide) + ", 最多 kMaxSourcePixels = " +
                                             std::to_string(kMaxSourcePixels) + " 像素)");
    return PictureBitmap(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), kBlack);
}

}  // namespace zelmor
