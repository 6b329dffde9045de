#pragma once
// DecodeMpeg: the first picture of an MPEG-1 or MPEG-2 video stream (plain or inside
// program-stream packets) as a complete 24-bit BMP file image.
#include <cstdint>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"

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

// Bytes of the bitmap for a picture of width x height: 54 + 3 x W x H with W rounded up to 16.
[[nodiscard]] std::int64_t DecodedBitmapBytes(std::int32_t width, std::int32_t height);

// The width and height of the stream's first picture as its sequence header gives them
// (before rounding), or an error when DecodeMpeg would find no picture.
[[nodiscard]] Result<PictureSizePair> PeekMpegPictureSize(ByteView stream);

// Decodes the whole of `stream` into a bitmap sized for it; when no picture decodes
// because the decoder's library cannot be loaded, the error says which library and why.
[[nodiscard]] Result<std::vector<std::uint8_t>> DecodeMpegToBitmap(ByteView stream);

// Whether DecodeMpeg can decode at all: loads libavcodec and libavutil on first use and
// fails naming the library that cannot be loaded (or lacks a function, or the MPEG-1/2
// video decoder) and the loader's reason. DecodeMpeg returns 0 in that case; callers that
// got 0 ask this to say why.
[[nodiscard]] Status MpegDecoderAvailable();

}  // namespace zelmor
