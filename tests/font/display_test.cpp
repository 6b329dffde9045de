#include <gtest/gtest.h>

#include <vector>

#include "fixtures/font_library_builder.h"
#include "font/font_display.h"

namespace zelmor {
namespace {

// The picture the library display must show, worked out pixel by pixel backwards: which
// glyph, row and column a pixel belongs to.
PictureBitmap ExpectedLibraryPicture(const std::vector<fixtures::GlyphBytes>& glyphs, int height) {
    PictureBitmap picture(561, height, kWhite);
    for (int py = 1; py < height; ++py)
        for (int px = 1; px < 561; ++px) {
            const int column = (px - 1) / 24;
            if (column >= 23) continue;
            const std::size_t index = static_cast<std::size_t>((py - 1) / 24 * 23 + column);
            if (index >= glyphs.size()) continue;
            const int c = (px - 1) % 24;
            const int r = (py - 1) % 24;
            if (glyphs[index][r * 3 + c / 8] & (0x80 >> (c % 8))) picture.Set(px, py, kBlack);
        }
    return picture;
}

int CountBlack(const PictureBitmap& b) {
    int n = 0;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) n += b.At(x, y) == kBlack;
    return n;
}

TEST(ShowFontLibrary, PlacesGlyphsTwentyThreeToALineFromOneOne) {
    // One dot per glyph at its top left, and a full bottom row on glyph 207 (line 10).
    std::vector<std::uint8_t> glyphs(300 * 72, 0);
    for (int k = 0; k < 300; ++k) glyphs[k * 72] = 0x80;
    for (int b = 0; b < 3; ++b) glyphs[207 * 72 + 15 * 3 + b] = 0xFF;  // row 15: y = 1 + 216 + 15 = 232
    for (int b = 0; b < 3; ++b) glyphs[207 * 72 + 16 * 3 + b] = 0xFF;  // row 16: below the picture
    PictureBitmap picture(561, 233, kWhite);
    DrawGlyphs(picture, glyphs);
    EXPECT_EQ(picture.At(1, 1), kBlack);
    EXPECT_EQ(picture.At(25, 1), kBlack);
    EXPECT_EQ(picture.At(529, 1), kBlack);   // glyph 22: the line's last
    EXPECT_EQ(picture.At(553, 1), kWhite);   // no 24th glyph on a line
    EXPECT_EQ(picture.At(1, 25), kBlack);    // glyph 23 starts the second line
    EXPECT_EQ(picture.At(0, 0), kWhite);
    for (int c = 0; c < 24; ++c) EXPECT_EQ(picture.At(1 + c, 217 + 15), kBlack);
    // Nine whole lines and the tenth in part: 10 * 23 top-left dots, plus the 24-dot row 15.
    EXPECT_EQ(CountBlack(picture), 10 * 23 + 24);

    PictureBitmap tall(561, FontLibraryPictureHeight(300), kWhite);
    EXPECT_EQ(tall.height, 1 + 14 * 24);  // 13 lines of 23 and one of a single glyph
    DrawGlyphs(tall, glyphs);
    EXPECT_EQ(tall.At(1, 1 + 13 * 24), kBlack);  // glyph 299
    EXPECT_EQ(tall.At(25, 1 + 13 * 24), kWhite);
    EXPECT_EQ(CountBlack(tall), 300 + 48);
}

TEST(ShowFontLibrary, DrawsTheLocatedLibraryInEveryLayout) {
    for (const bool standard : {false, true}) {
        fixtures::FontLibrarySpec spec;
        spec.standard = standard;
        spec.symbols = fixtures::FontSymbols::Diamond;
        spec.hanziBeforePair = 250;
        const auto built = fixtures::BuildFontLibrary(spec);
        FontLibrary lib;
        ASSERT_TRUE(LocateFontLibrary(lib, built.data));
        const PictureBitmap picture = ShowFontLibrary(lib, built.data);
        ASSERT_EQ(picture.width, 561);
        ASSERT_EQ(picture.height, 233);
        EXPECT_EQ(picture.pixels, ExpectedLibraryPicture(built.glyphs, 233).pixels) << standard;
        const auto whole = ShowWholeFontLibrary(lib, built.data);
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->pixels, ExpectedLibraryPicture(built.glyphs, whole->height).pixels);
    }
    // No library: a white picture.
    const PictureBitmap empty = ShowFontLibrary(FontLibrary{}, {});
    EXPECT_EQ(CountBlack(empty), 0);
    EXPECT_EQ(empty.pixels.size(), 3u * 561u * 233u);
}

// The viewer's picture worked out backwards from each pixel, for widths that are
// multiples of 8 (no spill).
PictureBitmap ExpectedDots(const std::vector<std::uint8_t>& image, std::int64_t offset, std::int64_t count, int width,
                    int height) {
    PictureBitmap picture(561, 233, kWhite);
    const int perLine = 520 / width + 1;
    const std::int64_t blockBytes = width / 8 * height;
    const std::int64_t blocks = std::min<std::int64_t>(count, static_cast<std::int64_t>(image.size()) - offset) / blockBytes;
    for (int py = 0; py < 233; ++py)
        for (int px = 0; px < 561; ++px) {
            const int column = px / width;
            if (column >= perLine) continue;
            const std::int64_t block = py / height * perLine + column;
            if (block >= blocks) continue;
            const int c = px % width;
            const int r = py % height;
            const std::uint8_t byte = image[static_cast<std::size_t>(offset + block * blockBytes + r * (width / 8) + c / 8)];
            if (byte & (0x80 >> (c % 8))) picture.Set(px, py, kBlack);
        }
    return picture;
}

TEST(ShowDotMatrix, MatchesThePixelFormulaForWholeByteWidths) {
    std::vector<std::uint8_t> image(30000);
    std::uint32_t h = 1;
    for (auto& b : image) b = static_cast<std::uint8_t>((h = h * 1103515245u + 12345u) >> 24);
    struct Case {
        std::int64_t offset, count;
        int width, height;
    };
    for (const Case c : {Case{0, 20000, 24, 24}, Case{7, 20000, 16, 32}, Case{100, 5000, 8, 8}, Case{29000, 20000, 24, 24},
                         Case{0, 71, 24, 24}, Case{3, 30000, 40, 3}}) {
        const auto picture = ShowDotMatrix(image, DotMatrixParams{c.offset, c.count, c.width, c.height});
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixels, ExpectedDots(image, c.offset, c.count, c.width, c.height).pixels)
            << c.offset << " " << c.count << " " << c.width << "x" << c.height;
    }
}

TEST(ShowDotMatrix, DefaultsDraw22BlocksPerLine) {
    std::vector<std::uint8_t> image(20000, 0);
    for (int k = 0; k < 277; ++k) image[static_cast<std::size_t>(k * 72)] = 0x80;  // a dot at each block's top left
    image[277 * 72] = 0x80;                                                           // in the partial block: not shown
    const auto picture = ShowDotMatrix(image, DotMatrixParams{});
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->At(0, 0), kBlack);
    EXPECT_EQ(picture->At(504, 0), kBlack);  // block 21
    EXPECT_EQ(picture->At(528, 0), kWhite);
    EXPECT_EQ(picture->At(0, 24), kBlack);   // block 22
    EXPECT_EQ(picture->At(0, 216), kBlack);  // block 198, line 10
    EXPECT_EQ(CountBlack(*picture), 22 * 10);
}

TEST(ShowDotMatrix, WidthTwelveSpillsDotsIntoTheNextBlock) {
    std::vector<std::uint8_t> image(48 * 3, 0);
    image[1] = 0x0F;   // block 0, row 0, dots 12..15: x 12..15, where block 1 stands
    image[48 + 2] = 0x80;  // block 1, row 1, dot 0: x 12, y 1
    const auto picture = ShowDotMatrix(image, DotMatrixParams{0, 144, 12, 24});
    ASSERT_TRUE(picture);
    for (int x = 12; x < 16; ++x) EXPECT_EQ(picture->At(x, 0), kBlack) << x;
    EXPECT_EQ(picture->At(12, 1), kBlack);
    EXPECT_EQ(CountBlack(*picture), 5);
}

TEST(ShowDotMatrix, ReadsNothingOutsideTheImage) {
    std::vector<std::uint8_t> image(100, 0xFF);
    // 90 bytes remain: one 72-byte block.
    auto picture = ShowDotMatrix(image, DotMatrixParams{10, 1000, 24, 24});
    ASSERT_TRUE(picture);
    EXPECT_EQ(CountBlack(*picture), 24 * 24);
    for (const std::int64_t offset : {100, 101, 1 << 30}) {
        picture = ShowDotMatrix(image, DotMatrixParams{offset, 1000, 24, 24});
        ASSERT_TRUE(picture);
        EXPECT_EQ(CountBlack(*picture), 0);
    }
    EXPECT_EQ(CountBlack(*ShowDotMatrix({}, DotMatrixParams{})), 0);
    // Huge sizes: no block fits, or the walk leaves the picture early.
    picture = ShowDotMatrix(image, DotMatrixParams{0, 100, 2147483647, 2147483647});
    ASSERT_TRUE(picture);
    std::vector<std::uint8_t> big(4 << 20, 0xFF);
    picture = ShowDotMatrix(big, DotMatrixParams{0, 4 << 20, 1, 1});
    ASSERT_TRUE(picture);
    // 521 one-dot-wide blocks a line, each byte's eight dots drawn: x 0 to 527 all black.
    EXPECT_EQ(CountBlack(*picture), 528 * 233);
}

TEST(DotMatrixParams, ParsesAndRefusesAsTheViewerDoes) {
    const auto ok = ParseDotMatrixParams("0x100", "20000", " 24", "$10");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->offset, 256);
    EXPECT_EQ(ok->width, 24);
    EXPECT_EQ(ok->height, 16);
    struct Case {
        const char *offset, *count, *width, *height, *message;
    };
    for (const Case c : {Case{"abc", "1", "1", "1", "'abc' is not a valid integer value"},
                         Case{"0", "", "1", "1", "'' is not a valid integer value"},
                         Case{"0", "12x", "1", "1", "'12x' is not a valid integer value"},
                         Case{"0", "1", "99999999999", "1", "'99999999999' is not a valid integer value"},
                         Case{"0", "1", "1", "2 ", "'2 ' is not a valid integer value"},
                         Case{"-1", "1", "1", "1", kNegativeOffsetMessage},
                         Case{"0", "1", "0", "1", kZeroSizeMessage},
                         Case{"0", "1", "1", "0", kZeroSizeMessage},
                         Case{"0", "-5", "1", "1", kNegativeCountMessage}}) {
        const auto r = ParseDotMatrixParams(c.offset, c.count, c.width, c.height);
        ASSERT_FALSE(r) << c.message;
        EXPECT_EQ(r.error().message, c.message);
    }
    EXPECT_EQ(*ParseIntegerText("-2147483648"), INT32_MIN);
    EXPECT_FALSE(ParseIntegerText("2147483648"));
    EXPECT_FALSE(ShowDotMatrix({}, DotMatrixParams{-1, 1, 1, 1}));
}

}  // namespace
}  // namespace zelmor
