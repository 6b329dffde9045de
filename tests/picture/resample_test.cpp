#include "picture/resample.h"

#include <gtest/gtest.h>

#include "common/bmp.h"
#include "fixtures/picture_fixtures.h"
#include "picture/colour_convert.h"

namespace zelmor {
namespace {

using testing::MakeBmpFile;
using testing::Rgb;

// A bitmap whose pixel (x, y) (1-based, y from the top) tells its position: red = x, green = y.
std::vector<std::uint8_t> Positions(int width, int height) {
    return MakeBmpFile(width, height, [](int x, int y) { return Rgb{std::uint8_t(8 * (x + 1)), std::uint8_t(8 * (y + 1)), 77}; });
}

Rgb At(const std::vector<std::uint8_t>& bmp, int x, int y) {  // 1-based, from the top
    const int width = static_cast<int>(*ReadLE32(bmp, 18)), height = static_cast<int>(*ReadLE32(bmp, 22));
    const std::uint8_t* p = bmp.data() + 54 + (height - y) * BmpRowLength(width) + 3 * (x - 1);
    return {p[2], p[1], p[0]};
}

std::uint8_t Mean(int a, int b) { return static_cast<std::uint8_t>((a + b) >> 1); }

std::vector<std::uint8_t> Resized(const std::vector<std::uint8_t>& source, int width, int height) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(BmpFileBytes(width, height)), 0);
    EXPECT_TRUE(ResampleBitmap(source, width, height, out).has_value());
    return out;
}

TEST(Resample, HalvingTheWidthAveragesEvenPicks) {
    const auto out = Resized(Positions(10, 3), 5, 3);
    for (int y = 1; y <= 3; ++y) {
        EXPECT_EQ(At(out, 1, y).r, Mean(8 * 2, 8 * 1));
        for (int x = 2; x <= 5; ++x) EXPECT_EQ(At(out, x, y).r, Mean(8 * 2 * x, 8 * (2 * x - 2))) << x;
        EXPECT_EQ(At(out, 3, y).g, 8 * y);
    }
    EXPECT_EQ(*ReadLE32(out, 2), BmpFileBytes(5, 3));
    EXPECT_EQ(*ReadLE32(out, 18), 5u);
    EXPECT_EQ(*ReadLE32(out, 34), *ReadLE32(Positions(10, 3), 34));  // the image size field is kept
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
    EXPECT_EQ(*ReadLE32(out, 22), 5u);
}

TEST(Resample, DoublingTheWidth) {
    const auto out = Resized(Positions(4, 2), 8, 2);
    for (int x = 1; x <= 3; ++x) EXPECT_EQ(At(out, x, 1).r, 8);
    EXPECT_EQ(At(out, 4, 1).r, Mean(16, 8));
}

TEST(Resample, OneColourStaysAndSameSizeCopies) {
    const auto grey = MakeBmpFile(13, 7, [](int, int) { return Rgb{10, 200, 99}; });
    const auto out = Resized(grey, 6, 20);
    for (int y = 1; y <= 20; ++y)
        for (int x = 1; x <= 6; ++x) {
            const Rgb c = At(out, x, y);
            ASSERT_TRUE(c.r == 10 && c.g == 200 && c.b == 99);
        }
    const auto source = Positions(7, 5);
    EXPECT_EQ(Resized(source, 7, 5), source);
}

TEST(Resample, RefusesBadSourcesAndShortDestinations) {
    auto thirtyTwo = Positions(4, 4);
    thirtyTwo[28] = 32;
    auto topDown = Positions(4, 4);
    (void)WriteLE32(topDown, 22, static_cast<std::uint32_t>(-4));
    auto truncated = Positions(4, 4);
    truncated.resize(truncated.size() - 1);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(BmpFileBytes(8, 8)), 0x5A);
    for (const auto* bad : {&thirtyTwo, &topDown, &truncated}) EXPECT_FALSE(ResampleBitmap(*bad, 8, 8, out).has_value());
    EXPECT_FALSE(ResampleBitmap(Positions(4, 4), 0, 8, out).has_value());
    EXPECT_FALSE(ResampleBitmap(Positions(4, 4), 8, 4096, out).has_value());
    EXPECT_FALSE(ResampleBitmap(Positions(4, 4), 8, 8, MutableByteView(out).first(out.size() - 1)).has_value());
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0x5A; }));
}

TEST(ColourConvert, FlipAndSwap) {
    std::vector<std::uint8_t> rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 2 x 2, bottom row first
    ASSERT_TRUE(FlipAndSwapRgb(rows, 2, 2).has_value());
    EXPECT_EQ(rows, (std::vector<std::uint8_t>{9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}));
    EXPECT_FALSE(FlipAndSwapRgb(MutableByteView(rows).first(11), 2, 2).has_value());
}

struct Samples {
    int y, cb, cr;
};

Samples ConvertBlock(Rgb c) {
    std::vector<std::uint8_t> rgb(12);
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = c.r;
        rgb[i + 1] = c.g;
        rgb[i + 2] = c.b;
    }
    std::vector<std::uint8_t> planes(6, 0);
    EXPECT_TRUE(RgbToYuv420(rgb, planes, 2, 2).has_value());
    for (int i = 1; i < 4; ++i) EXPECT_EQ(planes[i], planes[0]);
    return {planes[0], planes[4], planes[5]};
}

// Limited range: Y = 16 + 219/255 x luma, Cb and Cr = 128 + 224/255 x difference, truncated.
TEST(ColourConvert, LimitedRangeValues) {
    for (int g = 0; g < 256; ++g) {
        const Samples s = ConvertBlock({std::uint8_t(g), std::uint8_t(g), std::uint8_t(g)});
        ASSERT_EQ(s.y, 16 + 219 * g / 255) << g;
        ASSERT_EQ(s.cb, 128) << g;
        ASSERT_EQ(s.cr, 128) << g;
    }
    struct Case {
        Rgb colour;
        Samples want;
    };
    // Red: 16 + 219 x 0.2989 = 81.46; 128 - 224 x 0.1688 = 90.19; 128 + 112 = 240.
    for (const Case& c : {Case{{255, 0, 0}, {81, 90, 240}}, Case{{0, 255, 0}, {144, 53, 34}},
                          Case{{0, 0, 255}, {41, 240, 109}}}) {
        const Samples s = ConvertBlock(c.colour);
        EXPECT_EQ(s.y, c.want.y);
        EXPECT_EQ(s.cb, c.want.cb);
        EXPECT_EQ(s.cr, c.want.cr);
    }
}

TEST(ColourConvert, ChromaIsTheMeanOfEachBlockAndOddEdgesFeedLumaOnly) {
    // 3 x 3: one chroma sample from the top-left 2 x 2 block.
    std::vector<std::uint8_t> rgb(27, 0);
    auto set = [&](int x, int y, Rgb c) {
        rgb[3 * (y * 3 + x)] = c.r;
        rgb[3 * (y * 3 + x) + 1] = c.g;
        rgb[3 * (y * 3 + x) + 2] = c.b;
    };
    set(0, 0, {0, 0, 255});
    set(1, 0, {0, 0, 255});
    set(2, 0, {0, 0, 255});  // odd column: Y only
    set(0, 2, {0, 0, 255});  // odd row: Y only
    std::vector<std::uint8_t> planes(static_cast<std::size_t>(YuvPlanesBytes(3, 3)) + 4, 0xCC);
    ASSERT_EQ(YuvPlanesBytes(3, 3), 12);  // Cr at 9 + floor(9 / 4)
    ASSERT_TRUE(RgbToYuv420(rgb, planes, 3, 3).has_value());
    EXPECT_EQ(planes[2], 41);
    EXPECT_EQ(planes[6], 41);
    EXPECT_EQ(planes[9], (240 + 240 + 128 + 128) / 4);  // Cb: two blue and two black pixels
    EXPECT_EQ(planes[11], 118);  // Cr: trunc((2 x 109.72 + 2 x 128) / 4)
    EXPECT_EQ(planes[12], 0xCC);  // nothing written past the planes
    EXPECT_FALSE(RgbToYuv420(rgb, MutableByteView(planes).first(11), 3, 3).has_value());
}

}  // namespace
}  // namespace zelmor
