// Fuzz target for DecodeMpeg on any stream, plain or in program-stream packets: once
// into a bitmap sized from the size the stream announces, and through DecodeMpegPicture
// (the picture page's way), which must give a picture of that size exactly when DecodeMpeg
// writes one; and once into a small fixed buffer, which must be refused untouched unless
// the picture fits. Large pictures are decoded by the decoder's own tests.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoder/mpeg_decoder.h"
#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelmor;
    const ByteView stream(data, size);
    // DecodeMpeg reads the first length - 1 bytes: the whole stream, then all but its last byte.
    const auto whole = static_cast<std::int32_t>(std::min<std::size_t>(size, 0x7FFFFFFE) + 1);
    const std::int32_t length = whole - 1;

    // The full decode is tried for pictures of up to kFullDecodePixels: the per-pixel
    // colour conversion of a 4095 x 4095 picture would slow the search a thousandfold,
    // and the size checks in front of it are the same for every size.
    constexpr std::int64_t kFullDecodePixels = 256 * 256;
    auto announced = PeekMpegPictureSize(stream);
    if (announced && std::int64_t{announced->width} * announced->height <= kFullDecodePixels) {
        fuzz::Expect(announced->width >= 1 && announced->width <= kMaxDecodedSide && announced->height >= 1 &&
                         announced->height <= kMaxDecodedSide,
                     "announced size within the decoder's limit");
        std::vector<std::uint8_t> bitmap(static_cast<std::size_t>(DecodedBitmapBytes(announced->width, announced->height)));
        PictureSizePair decoded;
        // Odd-sized inputs are decoded without their last byte, so the length limit is tried too.
        const std::int32_t used = size % 2 ? length : whole;
        const bool wrote = DecodeMpeg(stream, used, bitmap, decoded) != 0;
        if (wrote) {
            fuzz::Expect(DecodedBitmapBytes(decoded.width, decoded.height) <= static_cast<std::int64_t>(bitmap.size()),
                         "the picture fits the buffer it was written to");
            fuzz::Expect(bitmap[0] == 'B' && bitmap[1] == 'M', "a bitmap header");
        }
        const auto picture = DecodeMpegPicture(stream, used);
        fuzz::Expect(picture.has_value() == wrote, "a picture exactly when DecodeMpeg writes one");
        if (picture)
            fuzz::Expect(picture->width == announced->width && picture->height == announced->height &&
                             static_cast<std::int64_t>(picture->pixels.size()) == picture->RowBytes() * picture->height,
                         "the picture at the announced size");
        else
            fuzz::Consume(picture.error().message);
    }

    // A picture that fits the small buffer was decoded above already.
    constexpr std::size_t kSmall = 54 + 3 * 64 * 64;
    if (announced && DecodedBitmapBytes(announced->width, announced->height) <= static_cast<std::int64_t>(kSmall))
        return 0;
    std::vector<std::uint8_t> small(kSmall, 0xA5);
    PictureSizePair pair{-7, -7};
    if (DecodeMpeg(stream, length, small, pair) == 0) {
        fuzz::Expect(pair.width == -7 && pair.height == -7, "a refusal leaves the size pair");
        fuzz::Expect(std::all_of(small.begin(), small.end(), [](std::uint8_t b) { return b == 0xA5; }),
                     "a refusal leaves the bitmap");
    } else {
        fuzz::Expect(DecodedBitmapBytes(pair.width, pair.height) <= static_cast<std::int64_t>(kSmall), "fits the small buffer");
    }
    return 0;
}
