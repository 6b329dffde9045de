#pragma once
// Scaling of 24-bit BMP file images held in memory: a horizontal pass that picks
// source pixels at a fixed step and averages each pick with the previous pick, and a
// vertical pass that averages each pick with the pixel below the previous pick.
#include <cstdint>

#include "common/bytes.h"
#include "common/error.h"
#include "common/limits.h"

namespace zelmor {

// Largest width or height of a boot picture (the stream's 12-bit size fields).
inline constexpr std::int32_t kMaxPictureSide = 4095;

// Each function checks the source header (24-bit, uncompressed, pixels at 54, bottom-up,
// rows complete) and the destination's size, and fails without writing otherwise.
// The destination's padding bytes are not written.

// Resizes `source` to newWidth x newHeight into `destination`
// (at least 54 + newHeight x row length(newWidth) bytes).
[[nodiscard]] Status ResampleBitmap(ByteView source, std::int32_t newWidth, std::int32_t newHeight,
                                    MutableByteView destination);

// Horizontal pass: the destination keeps the source's height.
[[nodiscard]] Status ResampleRows(ByteView source, std::int32_t newWidth, MutableByteView destination);

// Vertical pass: the destination keeps the source's width.
[[nodiscard]] Status ResampleColumns(ByteView source, std::int32_t newHeight, MutableByteView destination);

}  // namespace zelmor
