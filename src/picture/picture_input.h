#pragma once
// The picture files the import reads (BMP with any of the usual information headers,
// 24 or 32 bits, bottom-up or top-down; JPEG; PNG), each decoded once into the one
// in-memory form the scaler, the colour conversion and the encoder work on (PictureBitmap).
#include <cstdint>
#include <string>

#include "common/bytes.h"
#include "common/error.h"
#include "common/picture_bitmap.h"

namespace zelmor {

// The picture in the pipeline's form. Errors name the file's format when it is one the
// import does not read (GIF, TIFF, WebP, ...), and the limit when a size passes one
// (kMaxSourceSide, kMaxSourcePixels, kMaxJpegScans).
[[nodiscard]] Result<PictureBitmap> DecodePictureFile(ByteView file);

// A BMP file with a 40, 52, 56, 108 (V4) or 124 (V5) byte information header,
// 24 bits or 32 bits per pixel (uncompressed, or 32 bits with 8-bit colour masks), rows
// bottom-up or top-down (negative height). The fourth byte of a 32-bit pixel is not used.
[[nodiscard]] Result<PictureBitmap> DecodeBmpFile(ByteView file);

// A PNG of any colour type and depth; transparent parts are laid over black.
[[nodiscard]] Result<PictureBitmap> DecodePngFile(ByteView file);

// The name of a picture format recognised by its first bytes ("BMP", "JPEG", "PNG",
// "GIF", "TIFF", "WebP", ...), or "" when none is.
[[nodiscard]] std::string PictureFormatName(ByteView file);

}  // namespace zelmor
