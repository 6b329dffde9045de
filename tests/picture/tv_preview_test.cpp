// The boot picture at a TV's 4:3 aspect with the action-safe and title-safe frames.
#include <gtest/gtest.h>

#include <vector>

#include "picture/tv_preview.h"

namespace zelmor {
namespace {

// A 576-line size is shown at PAL width and a 480- or 240-line size at NTSC width, each with width
// = height x 4 / 3. For example, 288 x 4 / 3 gives 384 and 240 x 4 / 3 gives 320. 640 x 480
// already has that width but is still NTSC, while any other size passes through unchanged with
// TvSystem::None.
TEST(TvPreview, DisplaySizes) {
    struct Case {
        int width, height;
        int shownWidth, shownHeight;
        TvSystem system;
    };
    const std::vector<Case> cases = {
        {720, 576, 768, 576, TvSystem::Pal},  {352, 288, 384, 288, TvSystem::Pal},
        {704, 576, 768, 576, TvSystem::Pal},  {720, 480, 640, 480, TvSystem::Ntsc},
        {352, 240, 320, 240, TvSystem::Ntsc}, {640, 480, 640, 480, TvSystem::Ntsc},
        {640, 360, 640, 360, TvSystem::None}, {64, 48, 64, 48, TvSystem::None},
    };
    for (const Case& c : cases) {
        const TvDisplay d = TvDisplaySize(c.width, c.height);
        EXPECT_EQ(d.width, c.shownWidth) << c.width << "x" << c.height;
        EXPECT_EQ(d.height, c.shownHeight) << c.width << "x" << c.height;
        EXPECT_EQ(d.system, c.system) << c.width << "x" << c.height;
    }
}

// Right and bottom are inclusive last-pixel indices, so each margin is taken from width - 1 or
// height - 1.
TEST(TvPreview, SafeAreas) {
    // 768 x 576: 5 % is 38.4 x 28.8 pixels, 10 % is 76.8 x 57.6, rounded to the nearest.
    const SafeArea action = SafeAreaOf(768, 576, kActionSafePercent);
    EXPECT_EQ(action.left, 38);
    EXPECT_EQ(action.top, 29);
    EXPECT_EQ(action.right, 768 - 1 - 38);
    EXPECT_EQ(action.bottom, 576 - 1 - 29);
    const SafeArea title = SafeAreaOf(768, 576, kTitleSafePercent);
    EXPECT_EQ(title.left, 77);
    EXPECT_EQ(title.top, 58);
    EXPECT_EQ(title.right, 768 - 1 - 77);
    EXPECT_EQ(title.bottom, 576 - 1 - 58);
}

// A 720 x 576 picture: left half black, right half white.
PictureBitmap HalfAndHalf(int width, int height) {
    // The constructor fills every pixel with black, and the loop paints the columns from width / 2
    // onward white.
    PictureBitmap b(width, height, kBlack);
    for (int y = 0; y < height; ++y)
        for (int x = width / 2; x < width; ++x) b.Set(x, y, kWhite);
    return b;
}

// Stretching 720 to 768 moves the black/white edge from column 360 to 360 x 768 / 720 = 384.
TEST(TvPreview, StretchedAcrossRowsAndFramed) {
    const TvPreview plain = DrawTvPreview(HalfAndHalf(720, 576), false);
    ASSERT_EQ(plain.picture.width, 768);
    ASSERT_EQ(plain.picture.height, 576);
    EXPECT_EQ(plain.display.system, TvSystem::Pal);
    EXPECT_EQ(plain.note, "电视比例 4:3 (PAL): 720x576 显示为 768x576");
    // The edge moves from column 360 to column 384; the halves stay pure.
    EXPECT_EQ(plain.picture.At(382, 100), kBlack);
    EXPECT_EQ(plain.picture.At(385, 100), kWhite);
    for (const int x : {0, 200, 767}) EXPECT_EQ(plain.picture.At(x, 300), x < 384 ? kBlack : kWhite);

    const TvPreview framed = DrawTvPreview(HalfAndHalf(720, 576), true);
    const SafeArea action = SafeAreaOf(768, 576, kActionSafePercent);
    const SafeArea title = SafeAreaOf(768, 576, kTitleSafePercent);
    // For each frame, the line must be kSafeFrameLine pixels thick inside the rectangle on all
    // four sides. The pixel just outside the rectangle and the pixel just past that thickness must
    // not have the frame colour.
    for (const auto& [area, colour] : {std::pair{action, kActionSafeColour}, std::pair{title, kTitleSafeColour}}) {
        for (int line = 0; line < kSafeFrameLine; ++line) {
            EXPECT_EQ(framed.picture.At(area.left + line, 300), colour);
            EXPECT_EQ(framed.picture.At(area.right - line, 300), colour);
            EXPECT_EQ(framed.picture.At(300, area.top + line), colour);
            EXPECT_EQ(framed.picture.At(500, area.bottom - line), colour);
        }
        EXPECT_NE(framed.picture.At(area.left - 1, 300), colour);
        EXPECT_NE(framed.picture.At(area.left + kSafeFrameLine, 300), colour);
    }
    // Only the frames differ from the plain picture.
    int changed = 0;
    for (int y = 0; y < plain.picture.height; ++y)
        for (int x = 0; x < plain.picture.width; ++x) changed += plain.picture.At(x, y) != framed.picture.At(x, y);
    // This counts the pixels in a kSafeFrameLine-thick border of an inclusive rectangle: the whole
    // area minus the inner area. For the action frame, w = 768 - 2 x 38 = 692 and h = 576 - 2 x 29
    // = 518.
    const auto ring = [](const SafeArea& a) {
        const int w = a.right - a.left + 1, h = a.bottom - a.top + 1;
        return w * h - (w - 2 * kSafeFrameLine) * (h - 2 * kSafeFrameLine);
    };
    // The totals only match if the two rings don't overlap and neither frame colour equals the
    // black or white it covers.
    EXPECT_EQ(changed, ring(action) + ring(title));
}

// A size that is not a TV size is not stretched, so the edge stays exactly between columns 319 and
// 320.
TEST(TvPreview, OtherSizesKeepSquarePixelsAndSaySo) {
    const TvPreview p = DrawTvPreview(HalfAndHalf(640, 360), true);
    EXPECT_EQ(p.display.system, TvSystem::None);
    EXPECT_EQ(p.picture.width, 640);
    EXPECT_EQ(p.picture.height, 360);
    EXPECT_EQ(p.picture.At(319, 100), kBlack);
    EXPECT_EQ(p.picture.At(320, 100), kWhite);
    EXPECT_NE(p.note.find("方形像素"), std::string::npos);
}

}  // namespace
}  // namespace zelmor
