/*
 * Encodes RGB and grey bitmaps to PNG bytes in memory through a libpng loaded at run time, and can
 * pass the bytes on to WriteFileAtomic. The public functions check that the bitmap's buffer
 * matches its sides. Encode then caps the sides, loads the library, and sets up the output vector
 * and one row buffer. EncodeRows drives libpng, calling a row filler per row to copy that row into
 * the shared buffer, while AppendToVector collects libpng's output. A libpng error longjmps back
 * into EncodeRows, which frees libpng's structs and reports failure as Io.
 */
#include "common/png_writer.h"

#include <algorithm>
#include <csetjmp>

#include "common/file_io.h"
#include "common/png_library.h"

namespace zelmor {
namespace {

void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
    // Encode has already loaded the library before libpng can call this. The io pointer is the
    // `out` vector that png_set_write_fn registered.
    auto* out = static_cast<std::vector<std::uint8_t>*>((*LoadPngLibrary())->png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Output goes into memory, so there is nothing to flush.
void NoFlush(png_structp) {}

// `fillRow(picture, y, row)` writes row y's samples (3 per pixel for RGB, 1 for grey).
using RowFiller = void (*)(const void* picture, int y, std::vector<std::uint8_t>& row);

// libpng reports errors by longjmp; this frame holds only plain values, and every
// C++ object it touches lives in the caller.
[[nodiscard]] bool EncodeRows(const PngLibrary& lib, int width, int height, int colourType, const void* picture,
                              RowFiller fillRow, std::vector<std::uint8_t>& out, std::vector<std::uint8_t>& row) {
    png_structp png = lib.png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = lib.png_create_info_struct(png);
    if (info == nullptr) {
        lib.png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // setjmp is armed before any libpng call that can fail into it. A later error returns here a
    // second time with a nonzero value, and both structs are destroyed.
    if (setjmp(*lib.png_set_longjmp_fn(png, longjmp, sizeof(jmp_buf)))) {  // png_jmpbuf(png), through the table
        lib.png_destroy_write_struct(&png, &info);
        return false;
    }
    lib.png_set_write_fn(png, &out, AppendToVector, NoFlush);
    lib.png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colourType,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    lib.png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // The same row buffer is overwritten for each row before png_write_row reads it.
        fillRow(picture, y, row);
        lib.png_write_row(png, row.data());
    }
    lib.png_write_end(png, nullptr);
    lib.png_destroy_write_struct(&png, &info);
    return true;
}

void FillRgbRow(const void* picture, int y, std::vector<std::uint8_t>& row) {
    const auto& bitmap = *static_cast<const PictureBitmap*>(picture);
    std::copy_n(bitmap.Row(y), bitmap.RowBytes(), row.begin());
}

void FillGreyRow(const void* picture, int y, std::vector<std::uint8_t>& row) {
    const auto& grey = *static_cast<const GreyBitmap*>(picture);
    // Row y begins y x width levels in.
    const auto begin = grey.levels.begin() + static_cast<std::ptrdiff_t>(y) * grey.width;
    std::copy(begin, begin + grey.width, row.begin());
}

constexpr int kMaxPngSide = 1000000;

[[nodiscard]] Result<std::vector<std::uint8_t>> Encode(int width, int height, std::size_t samples, int colourType,
                                                       const void* picture, RowFiller fillRow) {
    if (width > kMaxPngSide || height > kMaxPngSide) return Fail(ErrorCode::TooLarge, "图片太大");
    const auto& lib = LoadPngLibrary();
    if (!lib) return unexpected(lib.error());
    std::vector<std::uint8_t> out;
    // The buffer holds one row's samples, for example 300 bytes for an RGB picture 100 pixels
    // wide.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * samples);
    if (!EncodeRows(**lib, width, height, colourType, picture, fillRow, out, row)) return Fail(ErrorCode::Io, "PNG 编码失败");
    return out;
}

}  // namespace

Result<std::vector<std::uint8_t>> EncodePng(const PictureBitmap& bitmap) {
    // The pixels must be exactly 3 x width x height bytes so every row copy stays inside them; a
    // 2x2 picture needs 12.
    if (bitmap.width <= 0 || bitmap.height <= 0 ||
        bitmap.pixels.size() != static_cast<std::size_t>(bitmap.RowBytes()) * static_cast<std::size_t>(bitmap.height))
        return Fail(ErrorCode::InvalidArgument, "图片为空");
    return Encode(bitmap.width, bitmap.height, 3, PNG_COLOR_TYPE_RGB, &bitmap, FillRgbRow);
}

Result<std::vector<std::uint8_t>> EncodeGreyPng(const GreyBitmap& picture) {
    // For grey pictures, the levels must be exactly width x height bytes.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.levels.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height))
        return Fail(ErrorCode::InvalidArgument, "图片为空");
    return Encode(picture.width, picture.height, 1, PNG_COLOR_TYPE_GRAY, &picture, FillGreyRow);
}

Status WriteGreyPng(const std::filesystem::path& path, const GreyBitmap& picture, const WriteOptions& options) {
    // The whole PNG is built in memory first, so an encoding failure returns before anything is
    // written.
    auto bytes = EncodeGreyPng(picture);
    if (!bytes) return unexpected(bytes.error());
    return WriteFileAtomic(path, *bytes, options);
}

Status WritePng(const std::filesystem::path& path, const PictureBitmap& bitmap, const WriteOptions& options) {
    auto bytes = EncodePng(bitmap);
    if (!bytes) return unexpected(bytes.error());
    return WriteFileAtomic(path, *bytes, options);
}

}  // namespace zelmor
