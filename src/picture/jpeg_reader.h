#pragma once
// JPEG pictures for the picture import, decoded with libjpeg-turbo into a PictureBitmap.
#include <cstdint>

#include "common/bytes.h"
#include "common/error.h"
#include "common/limits.h"
#include "common/picture_bitmap.h"

namespace zelmor {

// A damaged JPEG that libjpeg-turbo cannot decode, one whose colours do not convert to RGB,
// one larger than kMaxSourceSide or kMaxSourcePixels, with more than kMaxJpegScans scans,
// or needing more than kMaxJpegWorkingMemory is an error, never half a picture. Warnings
// (slightly corrupt data that the library decodes all the same) are not errors.
[[nodiscard]] Result<PictureBitmap> DecodeJpegFile(ByteView jpeg);

}  // namespace zelmor
