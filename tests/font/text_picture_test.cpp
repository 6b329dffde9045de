// A text drawn with the library's own glyphs, dot for dot against the builder's glyphs:
// cells of 24 x 24 without a gap, a framed cell for a missing character, a line break,
// 12 x 24 ASCII cells drawn with the rasterizer's font, at scales 1 and 2.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fixtures/font_library_builder.h"
#include "font/glyph.h"
#include "font/glyph_canvas.h"
#include "font/text_picture.h"

namespace zelmor {
namespace {

bool Dot(const fixtures::GlyphBytes& g, int c, int r) { return (g[3 * r + c / 8] >> (7 - c % 8)) & 1; }

struct Built {
    fixtures::BuiltFontLibrary built;
    FontLibrary record;
};

Built Library(bool standard, fixtures::FontSymbols symbols) {
    fixtures::FontLibrarySpec spec;
    spec.standard = standard;
    spec.symbols = symbols;
    Built b{fixtures::BuildFontLibrary(spec), {}};
    EXPECT_TRUE(LocateFontLibrary(b.record, b.built.data));
    return b;
}

// The ASCII character alone on the rasterizer's canvas: its left 12 columns.
Glyph AsciiGlyph(char c) {
    auto canvas = GlyphCanvas::Open(RasterSettings{});
    EXPECT_TRUE(canvas);
    canvas->Clear();
    const std::uint8_t byte = static_cast<std::uint8_t>(c);
    canvas->DrawText(ByteView(&byte, 1), kDefaultOffset, kDefaultOffset);
    return canvas->ReadGlyph();
}

// The grey level expected at dot (x, y) of "丁一\n啊A" (then "七" on a third row):
// row 0 the glyphs of U+4E01 and U+4E00, row 1 a framed cell for 啊 and the letter A.
std::uint8_t Expected(const fixtures::BuiltFontLibrary& built, const Glyph& letter, int x, int y) {
    const int row = y / 24;
    const int r = y % 24;
    if (row == 0) {
        const auto& g = built.glyphs[x < 24 ? 1 : 0];
        return Dot(g, x % 24, r) ? 0 : 255;
    }
    if (row == 1) {
        if (x < 24) return (x == 0 || x == 23 || r == 0 || r == 23) ? 128 : 255;
        if (x < 36) return GlyphDot(letter, x - 24, r) ? 96 : 255;
        return 255;  // behind the shorter row
    }
    return x < 24 && Dot(built.glyphs[3], x, r) ? 0 : 255;
}

TEST(TextPicture, DotForDotAtScalesOneAndTwoInBothLayouts) {
    const Glyph letter = AsciiGlyph('A');
    int inked = 0;
    for (int r = 0; r < 24; ++r)
        for (int c = 0; c < 12; ++c) inked += GlyphDot(letter, c, r);
    ASSERT_GT(inked, 20) << "the rasterizer's font draws no A";
    for (const bool standard : {false, true}) {
        for (const auto symbols : {fixtures::FontSymbols::None, fixtures::FontSymbols::Diamond}) {
            const Built b = Library(standard, symbols);
            for (const int scale : {1, 2}) {
                SCOPED_TRACE(std::string(standard ? "standard" : "trimmed") + " scale " + std::to_string(scale));
                const auto dots = DrawLibraryText(b.record, b.built.data, U"丁一\r\n啊A\n七\n", RasterSettings{}, scale);
                ASSERT_TRUE(dots) << dots.error().message;
                EXPECT_EQ(dots->missing, U"啊");
                const GreyBitmap grey = TextDotsToGrey(*dots, scale);
                ASSERT_EQ(grey.width, 48 * scale);
                ASSERT_EQ(grey.height, 72 * scale);  // the final line break starts no row
                int wrong = 0;
                for (int y = 0; y < grey.height; ++y)
                    for (int x = 0; x < grey.width; ++x)
                        wrong += grey.At(x, y) != Expected(b.built, letter, x / scale, y / scale);
                EXPECT_EQ(wrong, 0);
            }
        }
    }
}

TEST(TextPicture, CellWidthsAndRows) {
    struct Case {
        std::u32string text;
        std::int64_t width;
        std::int64_t height;
    };
    const std::vector<Case> cases = {
        {U"CCTV-1 综合", 7 * 12 + 2 * 24, 24},
        {U"一\u3000一\u00A0", 24 * 3 + 12, 24},
        {U"一\r\r一\n", 24, 72},  // CR, CR: an empty row between
        {U"A\tB\x01", 36, 24},     // a tab is a blank ASCII cell, other controls take none
        {U"\n", 0, 24},  // one empty row: nothing to draw
        {U"", 0, 0},
    };
    for (const Case& c : cases) {
        const TextPictureSize size = MeasureTextPicture(c.text);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
    }
}

TEST(TextPicture, RefusedBeforeDrawing) {
    const Built b = Library(false, fixtures::FontSymbols::None);
    struct Case {
        const char* what;
        std::u32string text;
        int scale;
        ErrorCode code;
    };
    const std::u32string longLine(1300, U'一');
    std::u32string tall;
    for (int i = 0; i < 1400; ++i) tall += U"一\n";
    const std::vector<Case> cases = {
        {"scale 0", U"一", 0, ErrorCode::InvalidArgument},
        {"scale 9", U"一", 9, ErrorCode::InvalidArgument},
        {"nothing to draw", U"\r\n", 2, ErrorCode::InvalidArgument},
        {"too wide at scale 8", longLine, 8, ErrorCode::TooLarge},
        {"too tall at scale 1", tall, 1, ErrorCode::TooLarge},
    };
    for (const Case& c : cases) {
        const auto dots = DrawLibraryText(b.record, b.built.data, c.text, RasterSettings{}, c.scale);
        ASSERT_FALSE(dots) << c.what;
        EXPECT_EQ(dots.error().code, c.code) << c.what;
    }
    EXPECT_TRUE(DrawLibraryText(b.record, b.built.data, longLine, RasterSettings{}, 1));
}

TEST(TextPicture, ADamagedLibraryIsReportedNeverReadPastItsBounds) {
    const Built b = Library(false, fixtures::FontSymbols::None);
    struct Case {
        const char* what;
        std::function<void(FontLibrary&)> damage;
    };
    const std::vector<Case> cases = {
        {"end table at the data's end", [&](FontLibrary& f) { f.endTable = static_cast<std::int32_t>(b.built.data.size()) - 1; }},
        {"start table past the end", [&](FontLibrary& f) { f.startTable = static_cast<std::int32_t>(b.built.data.size()); }},
        {"glyph data past the end", [&](FontLibrary& f) { f.glyphDataLength = static_cast<std::int32_t>(b.built.data.size()); }},
        {"code table past the end", [&](FontLibrary& f) { f.charCount = 1 << 30; }},
    };
    for (const Case& c : cases) {
        FontLibrary damaged = b.record;
        c.damage(damaged);
        EXPECT_FALSE(DrawLibraryText(damaged, b.built.data, U"一丁", RasterSettings{}, 1)) << c.what;
    }
    // Falling end entries give blank or cut glyphs, as the library picture shows them.
    std::vector<std::uint8_t> data = b.built.data;
    data[static_cast<std::size_t>(b.record.endTable)] = 0xFF;
    data[static_cast<std::size_t>(b.record.endTable) + 1] = 0xFF;
    EXPECT_TRUE(DrawLibraryText(b.record, data, U"一丁七", RasterSettings{}, 1));
}

TEST(TextPicture, PaletteColoursEachKindOfDot) {
    const Built b = Library(false, fixtures::FontSymbols::None);
    const auto dots = DrawLibraryText(b.record, b.built.data, U"啊A", RasterSettings{}, 2);
    ASSERT_TRUE(dots);
    const PictureBitmap picture = TextDotsToBitmap(*dots, 2, kScreenTextPalette);
    ASSERT_EQ(picture.width, 72);
    ASSERT_EQ(picture.height, 48);
    EXPECT_EQ(picture.At(0, 0), kScreenTextPalette.missingFrame);
    EXPECT_EQ(picture.At(1, 1), kScreenTextPalette.missingFrame);  // one dot is two pixels
    EXPECT_EQ(picture.At(2, 2), kScreenTextPalette.background);
    int ascii = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) ascii += picture.At(x, y) == kScreenTextPalette.asciiInk;
    EXPECT_GT(ascii, 0);
}

}  // namespace
}  // namespace zelmor
