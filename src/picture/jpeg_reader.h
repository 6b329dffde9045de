#pragma once
// JPEG pictures for the picture import, decoded with libjpeg-turbo into a 24-bit BMP
// file image (rows bottom-up, padded to four bytes).
#include <cstdint>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"

namespace zelmor {

// Largest number of pixels of a picture the import decodes.
inline constexpr std::int64_t kMaxSourcePixels = std::int64_t{1} << 26;

// A truncated or damaged JPEG, one whose colours do not convert to RGB, or one larger
// than kMaxSourceSide or kMaxSourcePixels is an error, never half a picture.
[[nodiscard]] Result<std::vector<std::uint8_t>> DecodeJpegToBmp(ByteView jpeg);

}  // namespace zelmor
