#pragma once
// Scaling of bitmaps: a horizontal pass that picks source pixels at a fixed step and
// averages each pick with the previous pick, and a vertical pass that averages each pick
// with the pixel below the previous pick.
#include <cstdint>

#include "common/error.h"
#include "common/picture_bitmap.h"

namespace zelmor {

// Largest width or height of a boot picture (the stream's 12-bit size fields).
inline constexpr std::int32_t kMaxPictureSide = 4095;

// Each function fails only when the new size is refused by MakePictureBitmap.

// `source` resized to newWidth x newHeight; a side that does not change skips its pass.
[[nodiscard]] Result<PictureBitmap> ResampleBitmap(const PictureBitmap& source, std::int32_t newWidth, std::int32_t newHeight);

// Horizontal pass: the result keeps the source's height.
[[nodiscard]] Result<PictureBitmap> ResampleRows(const PictureBitmap& source, std::int32_t newWidth);

// Vertical pass: the result keeps the source's width.
[[nodiscard]] Result<PictureBitmap> ResampleColumns(const PictureBitmap& source, std::int32_t newHeight);

}  // namespace zelmor
