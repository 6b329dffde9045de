#include "picture/resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "common/limits.h"
#include "fixtures/picture_fixtures.h"
#include "picture/colour_convert.h"
#include "picture/picture_input.h"

namespace zelmor {
namespace {

using testing::MakeTestBitmap;
using testing::Rgb;

// A bitmap whose pixel (x, y) (1-based, y from the top) tells its position: red = x, green = y.
PictureBitmap Positions(int width, int height) {
    return MakeTestBitmap(width, height, [](int x, int y) { return Rgb{std::uint8_t(8 * (x + 1)), std::uint8_t(8 * (y + 1)), 77}; });
}

Rgb At(const PictureBitmap& bitmap, int x, int y) {  // 1-based, from the top
    const std::uint8_t* p = bitmap.Row(y - 1) + 3 * (x - 1);
    return {p[0], p[1], p[2]};
}

std::uint8_t Mean(int a, int b) { return static_cast<std::uint8_t>((a + b) >> 1); }

PictureBitmap Resized(const PictureBitmap& source, int width, int height) {
    auto out = ResampleBitmap(source, width, height);
    EXPECT_TRUE(out.has_value());
    if (!out) return {};
    EXPECT_EQ(out->width, width);
    EXPECT_EQ(out->height, height);
    return *out;
}

TEST(Resample, HalvingTheWidthAveragesEvenPicks) {
    const auto out = Resized(Positions(10, 3), 5, 3);
    for (int y = 1; y <= 3; ++y) {
        EXPECT_EQ(At(out, 1, y).r, Mean(8 * 2, 8 * 1));
        for (int x = 2; x <= 5; ++x) EXPECT_EQ(At(out, x, y).r, Mean(8 * 2 * x, 8 * (2 * x - 2))) << x;
        EXPECT_EQ(At(out, 3, y).g, 8 * y);
    }
}

TEST(Resample, HalvingTheHeightAveragesWithTheRowBelowThePreviousPick) {
    const auto out = Resized(Positions(3, 10), 3, 5);
    for (int r = 1; r <= 5; ++r) {
        EXPECT_EQ(At(out, 1, r).g, 8 * 2 * r) << "column 1 is not averaged";
        for (int x = 2; x <= 3; ++x) {
            const int want = r == 5 ? 8 * 10 : Mean(8 * 2 * r, 8 * (2 * r - 1));
            EXPECT_EQ(At(out, x, r).g, want) << "row " << r;
        }
    }
}

TEST(Resample, DoublingTheWidth) {
    const auto out = Resized(Positions(4, 2), 8, 2);
    for (int x = 1; x <= 3; ++x) EXPECT_EQ(At(out, x, 1).r, 8);
    EXPECT_EQ(At(out, 4, 1).r, Mean(16, 8));
}

TEST(Resample, OneColourStaysAndSameSizeCopies) {
    const auto grey = MakeTestBitmap(13, 7, [](int, int) { return Rgb{10, 200, 99}; });
    const auto out = Resized(grey, 6, 20);
    for (int y = 1; y <= 20; ++y)
        for (int x = 1; x <= 6; ++x) {
            const Rgb c = At(out, x, y);
            ASSERT_TRUE(c.r == 10 && c.g == 200 && c.b == 99);
        }
    const auto source = Positions(7, 5);
    EXPECT_EQ(Resized(source, 7, 5), source);
}

TEST(Resample, RefusesSizesMakePictureBitmapRefuses) {
    EXPECT_FALSE(ResampleBitmap(Positions(4, 4), 0, 8).has_value());
    EXPECT_FALSE(ResampleBitmap(Positions(4, 4), 8, -1).has_value());
    EXPECT_FALSE(ResampleBitmap(Positions(4, 4), kMaxSourceSide + 1, 4).has_value());
    EXPECT_FALSE(ResampleRows(Positions(2, 4096), 16385).has_value());  // past kMaxSourcePixels
}

// The file's stored order (bottom row first, blue-green-red) becomes rows top first with
// red, green and blue at the edge, before the scaler sees the picture.
TEST(ColourConvert, BmpRowsArriveTopFirstInRgbOrder) {
    std::vector<std::uint8_t> bmp = testing::MakeBmpFile(2, 2, [](int, int) { return Rgb{0, 0, 0}; });
    const std::uint8_t stored[] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};  // bottom row first, padded
    std::copy(std::begin(stored), std::end(stored), bmp.begin() + 54);
    auto bitmap = DecodePictureFile(bmp);
    ASSERT_TRUE(bitmap.has_value());
    EXPECT_EQ(bitmap->pixels, (std::vector<std::uint8_t>{9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}));
}

struct Samples {
    int y, cb, cr;
};

Samples ConvertBlock(Rgb c) {
    const PictureBitmap block = MakeTestBitmap(2, 2, [&](int, int) { return c; });
    std::vector<std::uint8_t> planes(6, 0);
    EXPECT_TRUE(RgbToYuv420(block, planes).has_value());
    for (int i = 1; i < 4; ++i) EXPECT_EQ(planes[i], planes[0]);
    return {planes[0], planes[4], planes[5]};
}

// Limited range: Y = 16 + 219/255 x luma, Cb and Cr = 128 + 224/255 x difference, each
// rounded to the nearest sample.
TEST(ColourConvert, LimitedRangeValuesRoundToTheNearestSample) {
    for (int g = 0; g < 256; ++g) {
        const Samples s = ConvertBlock({std::uint8_t(g), std::uint8_t(g), std::uint8_t(g)});
        ASSERT_EQ(s.y, 16 + (2 * 219 * g + 255) / 510) << g;  // 219 g / 255 is never a half
        ASSERT_EQ(s.cb, 128) << g;
        ASSERT_EQ(s.cr, 128) << g;
    }
    EXPECT_EQ(ConvertBlock({1, 1, 1}).y, 17);  // 16.86: truncation would give 16
    struct Case {
        Rgb colour;
        Samples want;
    };
    // Red: 16 + 219 x 0.2989 = 81.46; 128 - 224 x 0.1688 = 90.19; 128 + 112 = 240.
    // Green: 144.47; 53.81; 34.28. Blue: 41.08; 240; 109.72.
    for (const Case& c : {Case{{255, 0, 0}, {81, 90, 240}}, Case{{0, 255, 0}, {144, 54, 34}},
                          Case{{0, 0, 255}, {41, 240, 110}}}) {
        const Samples s = ConvertBlock(c.colour);
        EXPECT_EQ(s.y, c.want.y);
        EXPECT_EQ(s.cb, c.want.cb);
        EXPECT_EQ(s.cr, c.want.cr);
    }
}

TEST(ColourConvert, ChromaIsTheMeanOfEachBlockAndOddEdgesFeedLumaOnly) {
    // 3 x 3: one chroma sample from the top-left 2 x 2 block.
    PictureBitmap rgb = MakeTestBitmap(3, 3, [](int, int) { return Rgb{0, 0, 0}; });
    auto set = [&](int x, int y, Rgb c) {
        std::uint8_t* p = rgb.Row(y) + 3 * x;
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    };
    set(0, 0, {0, 0, 255});
    set(1, 0, {0, 0, 255});
    set(2, 0, {0, 0, 255});  // odd column: Y only
    set(0, 2, {0, 0, 255});  // odd row: Y only
    std::vector<std::uint8_t> planes(static_cast<std::size_t>(YuvPlanesBytes(3, 3)) + 4, 0xCC);
    ASSERT_EQ(YuvPlanesBytes(3, 3), 12);  // Cr at 9 + floor(9 / 4)
    ASSERT_TRUE(RgbToYuv420(rgb, planes).has_value());
    EXPECT_EQ(planes[2], 41);
    EXPECT_EQ(planes[6], 41);
    EXPECT_EQ(planes[9], (240 + 240 + 128 + 128) / 4);  // Cb: two blue and two black pixels
    EXPECT_EQ(planes[11], 119);  // Cr: (2 x 109.72 + 2 x 128) / 4 = 118.86, rounded
    EXPECT_EQ(planes[12], 0xCC);  // nothing written past the planes
    EXPECT_FALSE(RgbToYuv420(rgb, MutableByteView(planes).first(11)).has_value());
}

}  // namespace
}  // namespace zelmor
