#include "common/png_writer.h"

#include <csetjmp>

#include "common/file_io.h"
#include "common/png_library.h"

namespace zelmor {
namespace {

void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>((*LoadPngLibrary())->png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

// libpng reports errors by longjmp; this frame holds only plain values, and every
// C++ object it touches lives in the caller.
[[nodiscard]] bool EncodeRows(const PngLibrary& lib, const Bitmap& bitmap, std::vector<std::uint8_t>& out, std::vector<std::uint8_t>& row) {
    png_structp png = lib.png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = lib.png_create_info_struct(png);
    if (info == nullptr) {
        lib.png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(*lib.png_set_longjmp_fn(png, longjmp, sizeof(jmp_buf)))) {  // png_jmpbuf(png), through the table
        lib.png_destroy_write_struct(&png, &info);
        return false;
    }
    lib.png_set_write_fn(png, &out, AppendToVector, NoFlush);
    lib.png_set_IHDR(png, info, static_cast<png_uint_32>(bitmap.width), static_cast<png_uint_32>(bitmap.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    lib.png_write_info(png, info);
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            const std::uint32_t p = bitmap.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(bitmap.width) + static_cast<std::size_t>(x)];
            row[static_cast<std::size_t>(x) * 3] = static_cast<std::uint8_t>(p >> 16);
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<std::uint8_t>(p >> 8);
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<std::uint8_t>(p);
        }
        lib.png_write_row(png, row.data());
    }
    lib.png_write_end(png, nullptr);
    lib.png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

Result<std::vector<std::uint8_t>> EncodePng(const Bitmap& bitmap) {
    if (bitmap.width <= 0 || bitmap.height <= 0 ||
        bitmap.pixels.size() != static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height))
        return Fail(ErrorCode::InvalidArgument, "图片为空");
    if (bitmap.width > 1000000 || bitmap.height > 1000000) return Fail(ErrorCode::TooLarge, "图片太大");
    const auto& lib = LoadPngLibrary();
    if (!lib) return std::unexpected(lib.error());
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(bitmap.width) * 3);
    if (!EncodeRows(**lib, bitmap, out, row)) return Fail(ErrorCode::Io, "PNG 编码失败");
    return out;
}

Status WritePng(const std::filesystem::path& path, const Bitmap& bitmap, const WriteOptions& options) {
    auto bytes = EncodePng(bitmap);
    if (!bytes) return std::unexpected(bytes.error());
    return WriteFileAtomic(path, *bytes, options);
}

}  // namespace zelmor
