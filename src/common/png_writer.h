#pragma once
// PNG files of a PictureBitmap (8-bit RGB) or a GreyBitmap (8-bit grey), encoded in memory and written atomically.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "common/error.h"
#include "common/file_io.h"
#include "common/grey_bitmap.h"
#include "common/picture_bitmap.h"

namespace zelmor {

// The PNG file's bytes; fails for an empty bitmap or when libpng reports an error.
[[nodiscard]] Result<std::vector<std::uint8_t>> EncodePng(const PictureBitmap& bitmap);

// Encodes `bitmap` and writes it to `path` through WriteFileAtomic.
[[nodiscard]] Status WritePng(const std::filesystem::path& path, const PictureBitmap& bitmap, const WriteOptions& options = {});

// The same for a grey picture: an 8-bit greyscale PNG.
[[nodiscard]] Result<std::vector<std::uint8_t>> EncodeGreyPng(const GreyBitmap& picture);
[[nodiscard]] Status WriteGreyPng(const std::filesystem::path& path, const GreyBitmap& picture, const WriteOptions& options = {});

}  // namespace zelmor
