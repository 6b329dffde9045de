#pragma once
// DecodeMpeg: the first picture of an MPEG-1 or MPEG-2 video stream (plain or inside
// program-stream packets) as a complete 24-bit BMP file image; and DecodeMpegPicture, the
// one place that reads that image, which gives the picture to everything above.
#include <cstdint>

#include "common/bytes.h"
#include "common/error.h"
#include "common/picture_bitmap.h"

namespace zelmor {

// Largest width or height DecodeMpeg decodes (the boot picture's 12-bit size fields).
inline constexpr std::int32_t kMaxDecodedSide = 4095;

struct PictureSizePair {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Decodes the first picture within the first length - 1 bytes of `stream` (never past
// stream's end) into `bitmap`: the 54-byte header, then H rows bottom row first of W
// pixels in blue-green-red, W the width rounded up to 16 (the columns past the picture
// repeat its last column). Writes W and H into `size` and returns non-zero.
// Returns 0 and leaves `bitmap` and `size` untouched when length is below 2, when a
// sequence end code or the end comes before a picture header, when the picture cannot
// be decoded (also when the decoder's library cannot be loaded: MpegDecoderAvailable says
// which), or when `bitmap` is shorter than DecodedBitmapBytes(W, H).
// Keeps the colour matrix of the last stream that gave one (process-wide): one call at a time.
[[nodiscard]] int DecodeMpeg(ByteView stream, std::int32_t length, MutableByteView bitmap, PictureSizePair& size);

// The width DecodeMpeg reports and writes for a picture `width` wide: rounded up to 16.
[[nodiscard]] constexpr std::int32_t DecodedBitmapWidth(std::int32_t width) { return (width + 15) / 16 * 16; }

// Bytes of the bitmap for a picture of width x height: 54 + 3 x W x H with W rounded up to 16.
[[nodiscard]] std::int64_t DecodedBitmapBytes(std::int32_t width, std::int32_t height);

// The width and height of the stream's first picture as its sequence header gives them
// (before rounding), or an error when DecodeMpeg would find no picture.
[[nodiscard]] Result<PictureSizePair> PeekMpegPictureSize(ByteView stream);

// How wide a decoded picture is read: at the picture's own width (the columns the decoder
// adds past it cut), or at the decoder's width (rounded up to 16, as the receiver's decoder
// gives it: what the picture page shows and what an export writes).
enum class DecodedWidth { Picture, Decoder };

// DecodeMpeg over the first length - 1 bytes of `stream` into a bitmap sized for the
// picture PeekMpegPictureSize finds there, read into the picture at the height the
// sequence header gives and the width `width` asks for.
// Errors: PeekMpegPictureSize's when there is no picture; when none decodes because the
// decoder's library cannot be loaded, which library and why; otherwise "画面无法解码".
[[nodiscard]] Result<PictureBitmap> DecodeMpegPicture(ByteView stream, std::int32_t length,
                                                      DecodedWidth width = DecodedWidth::Picture);

// The same over the whole of `stream`.
[[nodiscard]] Result<PictureBitmap> DecodeMpegPicture(ByteView stream, DecodedWidth width = DecodedWidth::Picture);

// Whether DecodeMpeg can decode at all: loads libavcodec and libavutil on first use and
// fails naming the library that cannot be loaded (or lacks a function, or the MPEG-1/2
// video decoder) and the loader's reason. DecodeMpeg returns 0 in that case; callers that
// got 0 ask this to say why.
[[nodiscard]] Status MpegDecoderAvailable();

}  // namespace zelmor
