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
// Most scans a progressive JPEG may have: cameras and editors write about ten, and each
// scan costs a pass over the whole picture's coefficients (thousands make a decompression
// bomb of minutes).
inline constexpr int kMaxJpegScans = 64;
// Most memory the JPEG decoder may take for its working buffers (a progressive picture of
// kMaxSourcePixels keeps all its coefficients, 192 MiB at 4:2:0).
inline constexpr long kMaxJpegWorkingMemory = 256L << 20;

// A damaged JPEG that libjpeg-turbo cannot decode, one whose colours do not convert to RGB,
// one larger than kMaxSourceSide or kMaxSourcePixels, with more than kMaxJpegScans scans,
// or needing more than kMaxJpegWorkingMemory is an error, never half a picture. Warnings
// (slightly corrupt data that the library decodes all the same) are not errors.
[[nodiscard]] Result<std::vector<std::uint8_t>> DecodeJpegToBmp(ByteView jpeg);

}  // namespace zelmor
