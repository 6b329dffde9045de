#pragma once
// 24-bit BMP file images held in memory: the 54-byte header (14-byte file header and
// 40-byte information header), rows bottom-up, blue-green-red, padded to four bytes.
// Written where a BMP file is written: the decoder's output and the picture exports.
#include <cstdint>
#include <vector>

#include "common/bytes.h"
#include "common/picture_bitmap.h"

namespace zelmor {

inline constexpr std::int64_t kBmpHeaderBytes = 54;

// Bytes of one stored row of a 24-bit bitmap: 3 x width rounded up to a multiple of 4.
[[nodiscard]] constexpr std::int64_t BmpRowLength(std::int64_t width) { return 3 * width + (width % 4); }

// Whole size of a 24-bit bitmap of width x height.
[[nodiscard]] constexpr std::int64_t BmpFileBytes(std::int64_t width, std::int64_t height) {
    return kBmpHeaderBytes + height * BmpRowLength(width);
}

// Writes the 54-byte header of a width x height 24-bit bitmap whose pixel-data size
// field is `pixelBytes`; false when `out` is shorter than 54 bytes.
[[nodiscard]] bool WriteBmp24Header(MutableByteView out, std::int32_t width, std::int32_t height,
                                    std::uint32_t fileBytes, std::uint32_t pixelBytes);

// The picture as a 24-bit BMP file (rows padded with zeros).
[[nodiscard]] std::vector<std::uint8_t> EncodeBmp(const PictureBitmap& picture);

}  // namespace zelmor
