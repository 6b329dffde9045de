#pragma once
// From the resampled bitmap to the encoder's Y, Cb and Cr planes.
#include <cstdint>
#include <optional>

#include "common/bytes.h"
#include "common/error.h"
#include "common/picture_bitmap.h"

namespace zelmor {

// Bytes the planes buffer needs for W x H: Y (W x H), then Cb and Cr of
// floor(W / 2) x floor(H / 2) each, Cb at W x H and Cr at W x H + floor(W x H / 4)
// (for odd sizes a gap lies between them).
[[nodiscard]] std::int64_t YuvPlanesBytes(std::int32_t width, std::int32_t height);
[[nodiscard]] constexpr std::int64_t CbPlaneOffset(std::int64_t width, std::int64_t height) { return width * height; }
[[nodiscard]] constexpr std::int64_t CrPlaneOffset(std::int64_t width, std::int64_t height) {
    return width * height + width * height / 4;
}

// The three planes inside a planes buffer of W x H laid out as above.
struct YuvPlanes {
    ByteView y, cb, cr;
};
// Nothing when a size is below 1 or the buffer is shorter than YuvPlanesBytes(W, H).
[[nodiscard]] std::optional<YuvPlanes> SplitYuvPlanes(ByteView planes, std::int32_t width, std::int32_t height);

// Converts the bitmap into limited-range samples (Y 16-235, Cb and Cr 16-240
// centred on 128), as every MPEG-1 decoder reads them, each rounded to the nearest
// sample. Chroma is the rounded mean of each 2 x 2 block (the sample's site in MPEG-1);
// with an odd width or height the last column or row feeds Y only.
// Fails only when `planes` is shorter than YuvPlanesBytes of the bitmap's size.
[[nodiscard]] Status RgbToYuv420(const PictureBitmap& picture, MutableByteView planes);

}  // namespace zelmor
