/*
 * Checks a picture's size against the source limits, allocates a zeroed (black) RGB bitmap with
 * unpadded rows, and copies a bitmap into a 24-bit BMP file image, reversing the row order and the
 * byte order of each pixel.
 */
#include "picture/picture_bitmap.h"

#include <string>

#include "common/bmp.h"
#include "common/limits.h"

namespace zelmor {

// The sides are checked first, so the product is formed only for sides within kMaxSourceSide.
bool PictureBitmapFits(std::int64_t width, std::int64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxSourceSide && height <= kMaxSourceSide &&
           width * height <= kMaxSourcePixels;
}

Result<PictureBitmap> MakePictureBitmap(std::int64_t width, std::int64_t height, const char* format) {
    // A side below one is reported here as CorruptData, before the size check would call it
    // TooLarge.
    if (width < 1 || height < 1) return Fail(ErrorCode::CorruptData, std::string(format) + " 图像尺寸为零");
    if (!PictureBitmapFits(width, height))
        return Fail(ErrorCode::TooLarge, std::string(format) + " 图像太大: " + std::to_string(width) + "x" +
                                             std::to_string(height) + " (每边最多 kMaxSourceSide = " +
                                             std::to_string(kMaxSourceSide) + ", 最多 kMaxSourcePixels = " +
                                             std::to_string(kMaxSourcePixels) + " 像素)");
    PictureBitmap bitmap;
    bitmap.width = static_cast<std::int32_t>(width);
    bitmap.height = static_cast<std::int32_t>(height);
    bitmap.stride = 3 * width;
    bitmap.pixels.assign(static_cast<std::size_t>(bitmap.stride * height), 0);
    return bitmap;
}

std::vector<std::uint8_t> PictureBitmapToBmpFile(const PictureBitmap& bitmap) {
    std::vector<std::uint8_t> bmp = MakeBmp24(bitmap.width, bitmap.height);
    const std::int64_t rowLength = BmpRowLength(bitmap.width);
    for (std::int64_t r = 0; r < bitmap.height; ++r) {
        const std::uint8_t* in = bitmap.Row(r);
        // BMP rows run bottom-up, so with height 4, row 0 lands in file row 3. rowLength includes
        // the row padding, and the three bytes are written blue, green, red.
        std::uint8_t* out = bmp.data() + kBmpHeaderBytes + (bitmap.height - 1 - r) * rowLength;
        for (std::int64_t x = 0; x < bitmap.width; ++x, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    return bmp;
}

}  // namespace zelmor
