/*
 * Checks that the picture decoder turns every accepted BMP header layout, PNG and JPEG into the
 * same bitmap, and that it refuses the rest with messages naming the cause. Files are built in
 * memory by fixture helpers, then header bytes are patched at fixed offsets to make each
 * unsupported or damaged case. A PNG patch recomputes the IHDR CRC so the chunk stays consistent.
 * The JPEG cases grow a progressive file scan by scan up to and past kMaxJpegScans, and the last
 * test sets fit budgets against the longest stream MaxMpegStreamBytes allows.
 */
#include "picture/picture_input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

#include "common/bmp.h"
#include "fixtures/picture_fixtures.h"
#include "picture/jpeg_reader.h"
#include "picture/mpeg_encoder.h"
#include "picture/picture_fit.h"
#include "picture/resample.h"

namespace zelmor {
namespace {

using testing::BmpLayoutCase;
using testing::MakeBmpVariant;
using testing::MakePng;
using testing::Rgb;

// Gives each pixel a colour from its coordinates, so a mirrored or shifted row shows up. The sums
// wrap into a byte: (12, 6) gives 84 + 6 = 90, 6 * 11 + 3 = 69 and (12 ^ 6) * 5 = 50.
Rgb Colours(int x, int y) {
    return Rgb{std::uint8_t(x * 7 + y), std::uint8_t(y * 11 + 3), std::uint8_t(((x ^ y) * 5) & 0xFF)};
}

// Odd width: every layout pads its rows differently from the others.
constexpr std::int32_t kWidth = 13, kHeight = 7;

// Nine layouts, the plain reference BMP and a PNG must all equal the bitmap the fixture builds
// directly. Three of them then go through the whole encode path with the same 3000-byte budget and
// 16 x 8 target.
TEST(PictureInput, EveryBmpLayoutAndPngOpenAsTheSameBitmap) {
    const auto reference = testing::MakeBmpFile(kWidth, kHeight, Colours);
    const PictureBitmap expected = testing::MakeTestBitmap(kWidth, kHeight, Colours);
    const BmpLayoutCase cases[] = {
        {"40-byte header, 24 bits", 40, 24, false, false},    {"top-down", 40, 24, true, false},
        {"32 bits", 40, 32, false, false},                    {"32 bits, masks, top-down", 40, 32, true, true},
        {"V4, 24 bits", 108, 24, false, false},               {"V4, 32 bits, masks, top-down", 108, 32, true, true},
        {"V5, 32 bits, masks", 124, 32, false, true},         {"V5, 24 bits, top-down", 124, 24, true, false},
        {"V5, 32 bits, top-down", 124, 32, true, false},
    };
    auto plain = DecodePictureFile(reference);
    ASSERT_TRUE(plain.has_value()) << plain.error().message;
    EXPECT_EQ(*plain, expected);
    for (const BmpLayoutCase& c : cases) {
        auto bitmap = DecodePictureFile(MakeBmpVariant(kWidth, kHeight, Colours, c));
        ASSERT_TRUE(bitmap.has_value()) << c.name << ": " << bitmap.error().message;
        EXPECT_EQ(*bitmap, expected) << c.name;
    }
    auto png = DecodePictureFile(MakePng(kWidth, kHeight, Colours));
    ASSERT_TRUE(png.has_value()) << png.error().message;
    EXPECT_EQ(*png, expected);
    // The whole import path takes each form: the same picture gives the same stream.
    std::vector<std::uint8_t> fromBmp(3000), fromPng(3000), fromTopDown(3000);
    auto a = EncodePictureBytesToFit(3000, reference, {16, 8}, fromBmp);
    auto b = EncodePictureBytesToFit(3000, MakePng(kWidth, kHeight, Colours), {16, 8}, fromPng);
    // cases[3] is the 32-bit top-down layout with masks.
    auto c = EncodePictureBytesToFit(3000, MakeBmpVariant(kWidth, kHeight, Colours, cases[3]), {16, 8}, fromTopDown);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(fromBmp, fromPng);
    EXPECT_EQ(fromBmp, fromTopDown);
}

// Bitwise reflected CRC-32 with inverted start and end, the form PNG chunks carry.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t length) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is XORed in without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// The refusals name the format, the depth or the limit.
TEST(PictureInput, RefusalsSayWhatIsWrong) {
    // Writes value little-endian into `bytes` bytes at offset at of a valid 24-bit BMP. The cases
    // use the standard BMP offsets: 10 pixel data offset, 14 info header size, 18 width, 22
    // height, 28 bits per pixel and 30 compression.
    auto bmpWith = [](std::size_t at, std::uint32_t value, int bytes) {
        auto file = MakeBmpVariant(kWidth, kHeight, Colours, {"", 40, 24, false, false});
        for (int i = 0; i < bytes; ++i) file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
        return file;
    };
    // Width and height are big-endian at 16 and 20, after the 8-byte signature and the chunk's
    // length and type. The CRC at 29 covers the 4 type bytes and 13 data bytes from 12.
    auto pngSized = [](std::uint32_t width, std::uint32_t height) {
        auto png = MakePng(kWidth, kHeight, Colours);
        for (int i = 0; i < 4; ++i) {
            png[16 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
            png[20 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
        }
        const std::uint32_t crc = Crc32(png.data() + 12, 17);  // IHDR type and data
        for (int i = 0; i < 4; ++i) png[29 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        return png;
    };
    // One byte short leaves the last row of the pixel array incomplete.
    auto truncatedPixels = MakeBmpVariant(kWidth, kHeight, Colours, {"", 40, 32, false, false});
    truncatedPixels.resize(truncatedPixels.size() - 1);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        const char* message;  // a part of the error's text
    };
    // Each case gives the text its refusal must contain. 0x80000000 read as a signed height is
    // -2^31, and 0xFFFFFFF0 as pixel offset points far past this small file.
    const Case cases[] = {
        {"GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, "GIF"},
        {"TIFF", {'I', 'I', '*', 0, 8, 0, 0, 0}, "TIFF"},
        {"WebP", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}, "WebP"},
        {"text", {'h', 'e', 'l', 'l', 'o'}, "无法识别"},
        {"empty", {}, "无法识别"},
        {"16-bit BMP", bmpWith(28, 16, 2), "16 位"},
        {"RLE BMP", bmpWith(30, 1, 4), "压缩"},
        {"OS/2 BMP", bmpWith(14, 12, 4), "OS/2"},
        {"BMP wider than kMaxSourceSide", bmpWith(18, kMaxSourceSide + 1, 4), "kMaxSourceSide"},
        {"BMP of height -2^31", bmpWith(22, 0x80000000u, 4), "kMaxSourceSide"},
        {"BMP of zero width", bmpWith(18, 0, 4), "尺寸为零"},
        {"BMP pixels past the end", truncatedPixels, "不完整"},
        {"BMP pixel offset past the end", bmpWith(10, 0xFFFFFFF0u, 4), "不完整"},
        {"PNG past kMaxSourcePixels", pngSized(20000, 20000), "kMaxSourcePixels"},
    };
    // Every case must fail, and its message must contain the case's expected text.
    for (const Case& c : cases) {
        auto bitmap = DecodePictureFile(c.file);
        ASSERT_FALSE(bitmap.has_value()) << c.name;
        EXPECT_NE(bitmap.error().message.find(c.message), std::string::npos) << c.name << ": " << bitmap.error().message;
    }
}

// The progressive JPEG with its last scan (a start-of-scan segment and its data, up to
// the end marker) repeated `copies` more times: each copy is one more pass over every
// coefficient, which libjpeg-turbo only warns about.
std::vector<std::uint8_t> WithRepeatedLastScan(const std::vector<std::uint8_t>& jpeg, int copies) {
    // Keeps the position of the last FF DA start-of-scan marker.
    std::size_t lastScan = 0;
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) lastScan = i;
    // Relies on the file ending with FF D9, so end is where the last scan's data stops.
    const std::size_t end = jpeg.size() - 2;  // FF D9
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(end));
    // A last scan of 400 bytes with copies = 3 adds 1200 bytes before the end marker.
    for (int k = 0; k < copies; ++k)
        out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(lastScan), jpeg.begin() + static_cast<std::ptrdiff_t>(end));
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// A baseline JPEG, and the same file with stray bytes, decode alike; a file cut to two thirds is
// refused. Repeated scans decode below the limit and are refused as TooLarge at and past it.
TEST(PictureInput, JpegWarningsDecodeAndAScanBombIsRefused) {
    const auto baseline = testing::MakeJpegFile(40, 24, Colours);
    auto intact = DecodePictureFile(baseline);
    ASSERT_TRUE(intact.has_value()) << intact.error().message;
    // Stray bytes before the end marker: libjpeg-turbo warns ("extraneous bytes") and decodes.
    auto stray = baseline;
    // end() - 2 puts the stray bytes just before FF D9.
    stray.insert(stray.end() - 2, {0x12, 0x34, 0x56});
    auto warned = DecodePictureFile(stray);
    ASSERT_TRUE(warned.has_value()) << warned.error().message;
    EXPECT_EQ(*warned, *intact);
    // A file cut short would leave half a picture: still an error.
    const std::vector<std::uint8_t> cut(baseline.begin(), baseline.begin() + static_cast<std::ptrdiff_t>(baseline.size() * 2 / 3));
    EXPECT_FALSE(DecodePictureFile(cut).has_value());

    const auto progressive = testing::MakeJpegFile(40, 24, Colours, true);
    auto normal = DecodePictureFile(progressive);
    ASSERT_TRUE(normal.has_value()) << normal.error().message;
    // Both encodes are lossy, so they are compared by PSNR rather than for equality.
    EXPECT_GT(testing::Psnr(normal->pixels, intact->pixels), 40.0);
    // Up to the limit the repeated scans decode; past it the picture is refused, naming it.
    auto atLimit = DecodePictureFile(WithRepeatedLastScan(progressive, kMaxJpegScans - 10));
    EXPECT_TRUE(atLimit.has_value()) << atLimit.error().message;
    // kMaxJpegScans copies exceed the limit by the file's own scans; 5000 checks a far larger
    // count.
    for (const int copies : {kMaxJpegScans, 5000}) {
        auto bomb = DecodePictureFile(WithRepeatedLastScan(progressive, copies));
        ASSERT_FALSE(bomb.has_value()) << copies;
        EXPECT_EQ(bomb.error().code, ErrorCode::TooLarge);
        EXPECT_NE(bomb.error().message.find("kMaxJpegScans"), std::string::npos) << bomb.error().message;
    }
}

// CheckFitBudget accepts a 720 x 576 budget up to exactly the longest stream for that size and
// refuses one byte more. 100000 at 64 x 48 is refused because it exceeds that size's longest
// stream, as checked below.
TEST(PictureInput, FitBudgetsBeyondTheLongestStreamAreRefused) {
    struct Case {
        std::int32_t budget;
        PictureDimensions size;
        bool accepted;
    };
    const std::int64_t longest = MaxMpegStreamBytes(720, 576);
    for (const Case c : {Case{std::numeric_limits<std::int32_t>::max(), {720, 576}, false},
                         Case{static_cast<std::int32_t>(longest), {720, 576}, true},
                         Case{static_cast<std::int32_t>(longest + 1), {720, 576}, false},
                         Case{24999, {720, 576}, true},  // encoded at 352 x 288
                         Case{100000, {64, 48}, false}, Case{40000, {63, 48}, false}}) {
        EXPECT_EQ(CheckFitBudget(c.budget, c.size).has_value(), c.accepted) << c.budget;
    }
    EXPECT_LT(MaxMpegStreamBytes(64, 48), 100000);
    // UsefulOutputBytes caps any budget at the longest stream for the size.
    EXPECT_EQ(UsefulOutputBytes(std::numeric_limits<std::int32_t>::max(), {64, 48}), MaxMpegStreamBytes(64, 48));
    // A room far larger than any stream (the import's case) still fits the picture.
    const auto bmp = testing::MakeBmpFile(kWidth, kHeight, Colours);
    std::vector<std::uint8_t> output(static_cast<std::size_t>(UsefulOutputBytes(1 << 30, {64, 48})));
    // The budget stays 1 << 30 while the buffer holds only the capped size; the encode must still
    // succeed within it.
    auto fit = EncodePictureBytesToFit(1 << 30, bmp, {64, 48}, output);
    ASSERT_TRUE(fit.has_value()) << fit.error().message;
    EXPECT_GT(fit->bytes, 100);
}

}  // namespace
}  // namespace zelmor
