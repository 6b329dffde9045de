/*
 * Tests the MPEG decoder's two entry points on streams encoded from synthetic RGB rows by the
 * fixtures. DecodeMpeg writes a 24-bit BMP into a buffer the caller sizes and reports the picture
 * size; the Decode helper pre-fills both with marker values so a refused decode can be shown to
 * have touched nothing, and PixelAt reads pixels back through the BMP layout. The cases cover the
 * header and sizes, colour levels, junk before the first start code, program-stream packets,
 * widths rounded up to 16 and early ends. DecodeMpegPicture is checked for a picture cut back to
 * its own width.
 */
#include "decoder/mpeg_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/bmp.h"
#include "fixtures/picture_streams.h"

namespace zelmor {
namespace {

using testing::EncodeRgb;
using testing::MakeRgbRows;
using testing::Rgb;

// Each column's level is x * 4 on all three channels (column 10 is 40); the uint8_t cast wraps
// past column 63, so wide streams repeat the ramp.
std::vector<std::uint8_t> GreyStream(std::int32_t width, std::int32_t height) {
    return EncodeRgb(MakeRgbRows(width, height, [](int x, int) { return Rgb{std::uint8_t(x * 4), std::uint8_t(x * 4), std::uint8_t(x * 4)}; }),
                     width, height, 5000000);
}

// Holds what one DecodeMpeg call gave back; the tests treat a nonzero result as a decoded picture.
struct Decoded {
    int result;
    std::vector<std::uint8_t> bitmap;
    PictureSizePair size;
};

// The 0xAB fill and the {-7, -9} size are markers that NoPictureLeavesEverythingUntouched expects
// to find unchanged. Callers pass the stream size plus one as the length, since DecodeMpeg reads
// only the first length - 1 bytes.
Decoded Decode(ByteView stream, std::int32_t length, std::size_t room) {
    Decoded d{0, std::vector<std::uint8_t>(room, 0xAB), {-7, -9}};
    d.result = DecodeMpeg(stream, length, d.bitmap, d.size);
    return d;
}

// Width sits at header offset 18 and height at 22, and pixel data starts at byte 54. Rows are
// stored bottom-up, three bytes per pixel as B, G, R, with no row padding. For 256x64, pixel (48,
// 48) is stored row 15, at 54 + (15 * 256 + 48) * 3 = 11718.
Rgb PixelAt(const std::vector<std::uint8_t>& bitmap, std::int32_t x, std::int32_t y) {
    const std::int32_t width = static_cast<std::int32_t>(*ReadLE32(bitmap, 18));
    const std::int32_t height = static_cast<std::int32_t>(*ReadLE32(bitmap, 22));
    const std::uint8_t* p = bitmap.data() + 54 + (static_cast<std::size_t>(height - 1 - y) * width + x) * 3;
    return {p[2], p[1], p[0]};
}

TEST(DecodeMpeg, BitmapHeaderAndSizeForBootPictureSizes) {
    // The expected byte count is 54 + width * height * 3: 720x576 gives 54 + 1244160 = 1244214,
    // and 352x288 gives 54 + 304128 = 304182. The buffer gets exactly that room.
    for (auto [width, height, bytes] : {std::tuple{720, 576, 1244214}, std::tuple{352, 288, 304182}}) {
        const auto stream = GreyStream(width, height);
        ASSERT_FALSE(stream.empty());
        EXPECT_EQ(DecodedBitmapBytes(width, height), bytes);
        const Decoded d = Decode(stream, static_cast<std::int32_t>(stream.size()) + 100, static_cast<std::size_t>(bytes));
        ASSERT_NE(d.result, 0);
        EXPECT_EQ(d.size.width, width);
        EXPECT_EQ(d.size.height, height);
        std::vector<std::uint8_t> header(54, 0);
        // The header is built independently, with the file size and a pixel size of bytes - 54,
        // and must match the decoder's first 54 bytes.
        ASSERT_TRUE(WriteBmp24Header(header, width, height, static_cast<std::uint32_t>(bytes),
                                     static_cast<std::uint32_t>(bytes - 54)));
        EXPECT_TRUE(std::equal(header.begin(), header.end(), d.bitmap.begin()));
        EXPECT_EQ(header[0], 'B');
        EXPECT_EQ(*ReadLE32(header, 10), 54u);
    }
}

// A grey ramp and saturated colours survive encode and decode within a few levels,
// which needs limited-range samples on the way in.
TEST(DecodeMpeg, RoundTripKeepsLevels) {
    // 256 columns hold eight 32-column patches, one per colour, in the lower half.
    const Rgb colours[] = {{0, 0, 0},   {255, 255, 255}, {255, 0, 0},   {0, 255, 0},
                           {0, 0, 255}, {255, 255, 0},   {0, 255, 255}, {255, 0, 255}};
    constexpr int kPatch = 32;
    auto colour = [&](int x, int y) {
        if (y < kPatch) return Rgb{std::uint8_t(x), std::uint8_t(x), std::uint8_t(x)};  // ramp 0..255
        return colours[(x / kPatch) % 8];
    };
    const int width = 256, height = 2 * kPatch;
    const auto stream = EncodeRgb(MakeRgbRows(width, height, colour), width, height, 20000000);
    ASSERT_FALSE(stream.empty());
    const Decoded d = Decode(stream, static_cast<std::int32_t>(stream.size() + 1),
                             static_cast<std::size_t>(DecodedBitmapBytes(width, height)));
    ASSERT_NE(d.result, 0);
    int worst = 0;
    // Every third row is sampled, skipping 4 columns on each side of a patch edge and the rows
    // within 5 of y = 32, where neighbouring colours meet.
    for (int y = 4; y < height - 4; y += 3)
        for (int x = 0; x < width; ++x) {
            if (y >= kPatch && (x % kPatch < 4 || x % kPatch >= kPatch - 4)) continue;  // colour edges
            if (y > kPatch - 6 && y < kPatch + 6) continue;
            const Rgb want = colour(x, y), got = PixelAt(d.bitmap, x, y);
            worst = std::max({worst, std::abs(want.r - got.r), std::abs(want.g - got.g), std::abs(want.b - got.b)});
        }
    EXPECT_LE(worst, 4);
    // Column 48 lies in patch 1 (white), so red must reach the full 255.
    EXPECT_EQ(PixelAt(d.bitmap, 48, 48).r, 255);  // not clipped to a grey
}

TEST(DecodeMpeg, SkipsBytesBeforeTheFirstStartCode) {
    const auto stream = GreyStream(64, 32);
    // The junk holds near-misses of the 00 00 01 start-code prefix but no full prefix, so the
    // decoder has to search past them.
    std::vector<std::uint8_t> junk = {0x12, 0x00, 0x00, 0x02, 0x00, 0x01, 0xFF};
    junk.insert(junk.end(), stream.begin(), stream.end());
    const Decoded plain = Decode(stream, static_cast<std::int32_t>(stream.size() + 1), 54 + 64 * 32 * 3);
    const Decoded shifted = Decode(junk, static_cast<std::int32_t>(junk.size() + 1), 54 + 64 * 32 * 3);
    ASSERT_NE(plain.result, 0);
    ASSERT_NE(shifted.result, 0);
    EXPECT_EQ(plain.bitmap, shifted.bitmap);
}

TEST(DecodeMpeg, NoPictureLeavesEverythingUntouched) {
    const auto stream = GreyStream(64, 32);
    const std::size_t room = 54 + 64 * 32 * 3;
    // Puts a sequence end code (00 00 01 B7) between the headers and the picture.
    std::vector<std::uint8_t> endFirst(stream.begin(), stream.begin() + 40);  // headers up to the group
    const std::vector<std::uint8_t> end = {0, 0, 1, 0xB7};
    endFirst.insert(endFirst.end(), end.begin(), end.end());
    endFirst.insert(endFirst.end(), stream.begin() + 40, stream.end());
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::int32_t length;
    };
    const std::vector<Case> cases = {
        {"sequence end before the picture", endFirst, static_cast<std::int32_t>(endFirst.size() + 1)},
        {"ends before the picture", std::vector<std::uint8_t>(stream.begin(), stream.begin() + 40), 41},
        {"length cuts before the picture", stream, 44},  // reads 43 bytes: the picture code is incomplete
        {"length 1", stream, 1},
        {"length 0", stream, 0},
        {"negative length", stream, -5},
        {"no start code", std::vector<std::uint8_t>(100, 0x00), 101},
        {"picture without sequence header",
         std::vector<std::uint8_t>(stream.begin() + 40, stream.end()), static_cast<std::int32_t>(stream.size())},
    };
    // Every case must return 0 and leave both the size markers and each 0xAB byte of the buffer
    // untouched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded d = Decode(c.bytes, c.length, room);
        EXPECT_EQ(d.result, 0);
        EXPECT_EQ(d.size.width, -7);
        EXPECT_EQ(d.size.height, -9);
        EXPECT_TRUE(std::all_of(d.bitmap.begin(), d.bitmap.end(), [](std::uint8_t b) { return b == 0xAB; }));
    }
    // A bitmap buffer too small for the picture is refused, not overrun.
    const Decoded small = Decode(stream, static_cast<std::int32_t>(stream.size() + 1), room - 1);
    EXPECT_EQ(small.result, 0);
}

TEST(DecodeMpeg, UnwrapsProgramStreamPackets) {
    const auto stream = GreyStream(96, 64);
    const Decoded plain = Decode(stream, static_cast<std::int32_t>(stream.size() + 1), 54 + 96 * 64 * 3);
    ASSERT_NE(plain.result, 0);
    // The wrapped stream must decode to the bare stream's bitmap for each payload size, from 7
    // bytes up to the whole stream's size.
    for (std::size_t payload : {std::size_t{7}, std::size_t{100}, stream.size()}) {
        const auto wrapped = testing::WrapInProgramStream(stream, payload);
        const Decoded d = Decode(wrapped, static_cast<std::int32_t>(wrapped.size() + 1), 54 + 96 * 64 * 3);
        ASSERT_NE(d.result, 0) << payload;
        EXPECT_EQ(d.bitmap, plain.bitmap) << payload;
    }
}

// A width that is not a multiple of 16 gives the rounded width and rows of it, the
// extra columns repeating the last one.
TEST(DecodeMpeg, WidthRoundedUpToSixteen) {
    const int width = 40, height = 32;
    const auto stream = EncodeRgb(MakeRgbRows(width, height, [](int x, int) { return Rgb{std::uint8_t(x * 6), 90, 200}; }),
                                  width, height, 8000000);
    // 40 rounds up to 48, so the bitmap is 54 + 48 * 32 * 3 = 4662 bytes.
    ASSERT_EQ(DecodedBitmapBytes(width, height), 54 + 48 * 32 * 3);
    const Decoded d = Decode(stream, static_cast<std::int32_t>(stream.size() + 1), 54 + 48 * 32 * 3);
    ASSERT_NE(d.result, 0);
    EXPECT_EQ(d.size.width, 48);
    EXPECT_EQ(*ReadLE32(d.bitmap, 18), 48u);
    // Columns 40 to 47 must equal column 39 in every channel.
    for (int y = 0; y < height; ++y)
        for (int x = width; x < 48; ++x) {
            const Rgb a = PixelAt(d.bitmap, x, y), b = PixelAt(d.bitmap, width - 1, y);
            ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b);
        }
}

// DecodeMpegPicture gives the picture at its own size: the columns the decoder adds to
// reach a multiple of 16 are cut, and each row starts where the decoder's row starts. The
// source is a grey ramp across (luma keeps every column, where 4:2:0 chroma would not),
// darker in its top half, so a picture cut at the wrong place, read with the wrong row
// length or upside down is far from it.
TEST(DecodeMpegPicture, CutToThePicturesOwnWidth) {
    struct Case {
        std::int32_t width, height;
    };
    // Only 48x24 has a width that is a multiple of 16; 18, 94 and 2 round up to 32, 96 and 16, and
    // heights 30 and 2 are not multiples of 16 either.
    for (const Case c : {Case{40, 32}, Case{18, 16}, Case{94, 30}, Case{2, 2}, Case{48, 24}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const auto colour = [&](int x, int y) {
            // The level runs from 20 at x = 0 to 200 at the last column, plus 40 in the lower
            // half. For 40x32, (39, 20) gives 20 + 180 + 40 = 240.
            const auto level = std::uint8_t(20 + 180 * x / (c.width - 1) + (2 * y < c.height ? 0 : 40));
            return Rgb{level, level, level};
        };
        const auto stream = EncodeRgb(MakeRgbRows(c.width, c.height, colour), c.width, c.height, 20000000);
        ASSERT_FALSE(stream.empty());
        const auto picture = DecodeMpegPicture(stream);
        ASSERT_TRUE(picture.has_value()) << picture.error().message;
        ASSERT_EQ(picture->width, c.width);
        ASSERT_EQ(picture->height, c.height);
        // Rows are packed at 3 * width bytes with no padding (40x32 gives 3840 bytes), and Row(y)
        // yields R, G, B order.
        ASSERT_EQ(picture->pixels.size(), std::size_t(3 * c.width * c.height));
        int worst = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const std::uint8_t* got = picture->Row(y) + 3 * x;
                const Rgb want = colour(x, y);
                worst = std::max({worst, std::abs(want.r - got[0]), std::abs(want.g - got[1]), std::abs(want.b - got[2])});
            }
        // The margin of 12 is wider than the 4 of RoundTripKeepsLevels.
        EXPECT_LE(worst, 12);
    }
}

TEST(DecodeMpegPicture, NoPictureIsAnError) {
    const auto stream = GreyStream(64, 32);
    // All-zero bytes have no start code, and the first 40 bytes end before the picture.
    EXPECT_FALSE(DecodeMpegPicture(std::vector<std::uint8_t>(100, 0x00)).has_value());
    EXPECT_FALSE(DecodeMpegPicture(std::vector<std::uint8_t>(stream.begin(), stream.begin() + 40)).has_value());
    // The length limit is DecodeMpeg's: the first length - 1 bytes.
    EXPECT_FALSE(DecodeMpegPicture(stream, 44).has_value());
    // A length of size + 1 lets every byte of the stream be read.
    EXPECT_TRUE(DecodeMpegPicture(stream, static_cast<std::int32_t>(stream.size() + 1)).has_value());
}

}  // namespace
}  // namespace zelmor
