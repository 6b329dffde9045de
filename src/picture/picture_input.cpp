/*
 * Turns a picture file's bytes into a PictureBitmap of 3-byte red, green, blue pixels with rows
 * from the top. DecodePictureFile names the format by its leading signature bytes through
 * PictureFormatName and hands BMP, JPEG and PNG to their readers. Any other recognised name, or
 * none, becomes an Unsupported error. The BMP reader parses the header fields itself and copies
 * pixel bytes into place. PNG decoding goes through a library loaded at run time and writes
 * straight into the bitmap's pixel buffer.
 */
#include "picture/picture_input.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/png_library.h"
#include "picture/jpeg_reader.h"

namespace zelmor {
namespace {

// True when `prefix` occurs at byte `at`; a file too short to hold it gives false instead of being
// read past its end, so every signature check stays inside the file.
bool StartsWith(ByteView file, std::string_view prefix, std::size_t at = 0) {
    return file.size() >= at + prefix.size() && std::memcmp(file.data() + at, prefix.data(), prefix.size()) == 0;
}

// Shift of an 8-bit colour mask (0xFF at bit 0, 8, 16 or 24), or -1 for any other mask.
int ByteMaskShift(std::uint32_t mask) {
    // The mask is compared whole, so 0x00FF0000 gives 16 while a partial or multi-byte mask such
    // as 0x0000FFF0 gives -1.
    for (int shift = 0; shift <= 24; shift += 8)
        if (mask == 0xFFu << shift) return shift;
    return -1;
}

}  // namespace

// Checks run in order and the first match wins; the ISO media forms are matched at byte 4, past
// the four bytes before them, and WebP needs RIFF at byte 0 and WEBP at byte 8.
std::string PictureFormatName(ByteView file) {
    if (StartsWith(file, "BM")) return "BMP";
    if (StartsWith(file, "\xFF\xD8\xFF")) return "JPEG";
    if (StartsWith(file, "\x89PNG\r\n\x1A\n")) return "PNG";
    if (StartsWith(file, "GIF87a") || StartsWith(file, "GIF89a")) return "GIF";
    if (StartsWith(file, std::string_view("II*\0", 4)) || StartsWith(file, std::string_view("MM\0*", 4))) return "TIFF";
    if (StartsWith(file, "RIFF") && StartsWith(file, "WEBP", 8)) return "WebP";
    if (StartsWith(file, "ftypavif", 4) || StartsWith(file, "ftypavis", 4)) return "AVIF";
    if (StartsWith(file, "ftyphei", 4) || StartsWith(file, "ftypmif1", 4)) return "HEIF";
    if (StartsWith(file, std::string_view("\0\0\x01\0", 4))) return "ICO";
    if (StartsWith(file, "8BPS")) return "PSD";
    if (StartsWith(file, "%PDF")) return "PDF";
    if (StartsWith(file, "<svg") || StartsWith(file, "<?xml")) return "SVG";
    if (StartsWith(file, std::string_view("\0\0\0\x0CjP  ", 8)) || StartsWith(file, "\xFF\x4F\xFF\x51")) return "JPEG 2000";
    if (StartsWith(file, std::string_view("\0\0\x01\xB3", 4))) return "MPEG 视频";
    return "";
}

// The format is decided by the file's bytes alone, so a file whose extension disagrees with its
// contents is still read as what its bytes say.
Result<PictureBitmap> DecodePictureFile(ByteView file) {
    const std::string format = PictureFormatName(file);
    if (format == "BMP") return DecodeBmpFile(file);
    if (format == "JPEG") return DecodeJpegFile(file);
    if (format == "PNG") return DecodePngFile(file);
    if (format.empty()) return Fail(ErrorCode::Unsupported, "无法识别的图片格式 (支持 BMP、JPEG、PNG)");
    return Fail(ErrorCode::Unsupported, "不支持的图片格式: " + format + " (支持 BMP、JPEG、PNG)");
}

Result<PictureBitmap> DecodeBmpFile(ByteView file) {
    // ReadLE32 yields nothing when the field lies outside the file; that is checked with the
    // signature below, so a file too short for these fields fails as an incomplete header.
    const auto offset = ReadLE32(file, 10);
    const auto infoSize = ReadLE32(file, 14);
    if (!StartsWith(file, "BM") || !offset || !infoSize) return Fail(ErrorCode::CorruptData, "BMP 文件头不完整");
    // Sizes 12 and 64 are told apart so the error is Unsupported; any other size outside the five
    // accepted ones counts as damaged data.
    if (*infoSize == 12 || *infoSize == 64)
        return Fail(ErrorCode::Unsupported, "不支持的 BMP 格式: OS/2 文件头 (支持 40、52、56、108、124 字节的信息头)");
    if (*infoSize != 40 && *infoSize != 52 && *infoSize != 56 && *infoSize != 108 && *infoSize != 124)
        return Fail(ErrorCode::CorruptData, "BMP 信息头长度不对: " + std::to_string(*infoSize));
    const auto width = ReadLE32(file, 18);
    const auto height = ReadLE32(file, 22);
    const auto depth = ReadLE16(file, 28);
    const auto compression = ReadLE32(file, 30);
    // The whole information header must lie in the file before its later fields are trusted.
    if (!width || !height || !depth || !compression || file.size() < 14 + *infoSize)
        return Fail(ErrorCode::CorruptData, "BMP 文件头不完整");
    // Width and height are taken as signed 32-bit, then widened so products such as stride * h
    // cannot overflow; a stored height of -480 gives h = 480 with topDown true.
    const std::int64_t w = static_cast<std::int32_t>(*width);
    const std::int64_t storedHeight = static_cast<std::int32_t>(*height);
    const bool topDown = storedHeight < 0;
    const std::int64_t h = topDown ? -storedHeight : storedHeight;
    if (*depth != 24 && *depth != 32)
        return Fail(ErrorCode::Unsupported,
                    "不支持的 BMP 位深: " + std::to_string(*depth) + " 位 (支持 24 位和 32 位)");
    // Byte positions of blue, green and red inside a pixel.
    int blue = 0, green = 1, red = 2;
    // For compression 3 or 6, only 32-bit pixels whose masks each cover one distinct whole byte
    // are taken, and the shift divided by 8 is that colour's byte in the pixel: a red mask
    // 0x00FF0000 has shift 16, byte 2.
    if (*compression == 3 || *compression == 6) {
        // Colour masks follow the 40-byte header, inside the longer headers.
        const auto redMask = ReadLE32(file, 54), greenMask = ReadLE32(file, 58), blueMask = ReadLE32(file, 62);
        if (*depth != 32 || !redMask || !greenMask || !blueMask)
            return Fail(ErrorCode::Unsupported, "不支持的 BMP 颜色掩码");
        const int r = ByteMaskShift(*redMask), g = ByteMaskShift(*greenMask), b = ByteMaskShift(*blueMask);
        if (r < 0 || g < 0 || b < 0 || r == g || g == b || r == b)
            return Fail(ErrorCode::Unsupported, "不支持的 BMP 颜色掩码 (每种颜色须占一个整字节)");
        red = r / 8;
        green = g / 8;
        blue = b / 8;
    } else if (*compression != 0) {
        return Fail(ErrorCode::Unsupported, "不支持压缩的 BMP 文件 (压缩方式 " + std::to_string(*compression) + ")");
    }
    // MakePictureBitmap applies the size limits; its error is returned as it is.
    auto bitmap = MakePictureBitmap(w, h, "BMP");
    if (!bitmap) return bitmap;
    const std::int64_t bytesPerPixel = *depth / 8;
    // Rows are padded to a multiple of 4 bytes: w = 101 at 24 bits gives (2424 + 31) / 32 * 4 =
    // 304 bytes, not 303.
    const std::int64_t stride = (w * *depth + 31) / 32 * 4;
    // The entire pixel array from the header's offset must lie inside the file before any row is
    // copied, so the copy loop needs no bounds checks of its own.
    if (!RangeFits(static_cast<std::int64_t>(file.size()), *offset, stride * h))
        return Fail(ErrorCode::CorruptData, "BMP 文件的像素数据不完整");

    for (std::int64_t row = 0; row < h; ++row) {  // row counted from the top
        // A bottom-up file stores the top row last, so row 0 reads stored row h - 1.
        const std::int64_t stored = topDown ? row : h - 1 - row;
        const std::uint8_t* in = file.data() + *offset + stored * stride;
        std::uint8_t* out = bitmap->Row(row);
        for (std::int64_t x = 0; x < w; ++x, in += bytesPerPixel, out += 3) {
            // Output is always red, green, blue; without masks the positions are 2, 1, 0, since
            // BMP keeps blue first, and a 32-bit pixel's remaining byte is skipped by the
            // bytesPerPixel step.
            out[0] = in[red];
            out[1] = in[green];
            out[2] = in[blue];
        }
    }
    return bitmap;
}

Result<PictureBitmap> DecodePngFile(ByteView file) {
    // When the PNG library cannot be had, its error is passed on unchanged.
    const auto& loaded = LoadPngLibrary();
    if (!loaded) return unexpected(loaded.error());
    const PngLibrary* png = *loaded;
    png_image image;
    // libpng's simplified API expects the png_image zeroed with only its version set before
    // reading begins.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png->png_image_begin_read_from_memory(&image, file.data(), file.size()))
        return Fail(ErrorCode::CorruptData, std::string("PNG 图片无法解码: ") + image.message);
    // Reading the header first gives the width and height, so the bitmap is allocated at its final
    // size before any pixel is decoded.
    auto bitmap = MakePictureBitmap(image.width, image.height, "PNG");
    if (!bitmap) {
        png->png_image_free(&image);
        return bitmap;
    }
    // Asking for RGB makes libpng convert any colour type and depth to 8-bit RGB, compositing
    // alpha over the black background passed next; the bitmap's own row length is given as the
    // stride, so rows land directly in place.
    image.format = PNG_FORMAT_RGB;
    const png_color black = {0, 0, 0};
    if (!png->png_image_finish_read(&image, &black, bitmap->pixels.data(), static_cast<png_int_32>(bitmap->RowBytes()), nullptr))
        return Fail(ErrorCode::CorruptData, std::string("PNG 图片无法解码: ") + image.message);
    return bitmap;
}

}  // namespace zelmor
