#pragma once
// JPEG pictures for the picture import, decoded with libjpeg-turbo into a 24-bit BMP
// file image (rows bottom-up, padded to four bytes).
#include <cstdint>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"
#include "common/limits.h"

namespace zelmor {

// A damaged JPEG that libjpeg-turbo cannot decode, one whose colours do not convert to RGB,
// one larger than kMaxSourceSide or kMaxSourcePixels, with more than kMaxJpegScans scans,
// or needing more than kMaxJpegWorkingMemory is an error, never half a picture. Warnings
// (slightly corrupt data that the library decodes all the same) are not errors.
[[nodiscard]] Result<std::vector<std::uint8_t>> DecodeJpegToBmp(ByteView jpeg);

}  // namespace zelmor
