/*
 * Checks the rasterizer that turns CP936 text into 24 x 24 one-bit glyphs of 72 bytes each. It
 * covers the order of the pairs it draws, the progress and stop callbacks, the canvas ink
 * threshold, offsets by whole dots, font substitution with synthetic bold, the preview picture and
 * the duration text. Text goes from UTF-8 through Utf8ToCp936 into RenderSequence or RenderGlyphs,
 * which draw pairs on a GlyphCanvas and read its square back as a Glyph. FirstGlyph and InkCount
 * cut out the first glyph and count its set dots, so tests can compare ink.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/cp936.h"
#include "font/glyph_canvas.h"
#include "font/rasterizer.h"

// fontconfig keeps its configuration for the life of the process; that is no leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace zelmor {
namespace {

// Converts UTF-8 source text into the CP936 bytes that every render call here takes.
std::vector<std::uint8_t> Gb(const char* utf8) { return Utf8ToCp936(utf8); }

// Renders the whole text but returns only its first glyph. On a failed render it records a
// non-fatal failure with the error message and returns a zero-filled glyph, so the calling test
// keeps running.
Glyph FirstGlyph(const RasterSettings& s, const char* utf8) {
    const auto r = RenderGlyphs(s, Gb(utf8));
    EXPECT_TRUE(r) << (r ? "" : r.error().message);
    Glyph g{};
    // The glyphs are stored back to back, so the first kGlyphBytes bytes are exactly glyph 0.
    if (r) std::copy_n(r->glyphs.begin(), kGlyphBytes, g.begin());
    return g;
}

// Counts the set dots over the full kGlyphDots square. Tests use it as a rough measure of how much
// ink a glyph holds, or as a difference between two glyphs.
int InkCount(const Glyph& g) {
    int n = 0;
    for (int r = 0; r < kGlyphDots; ++r)
        for (int c = 0; c < kGlyphDots; ++c) n += GlyphDot(g, c, r);
    return n;
}

TEST(RenderSequence, GridOrderTextPairsAndTheLengthLimit) {
    // Empty text yields the whole grid: leads 0xA1 to 0xF7 (87 rows) times trails 0xA1 to 0xFE
    // (94), so 87 x 94 = 8178 pairs.
    const auto grid = RenderSequence({});
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->size(), 8178u);
    using P = std::array<std::uint8_t, 2>;
    EXPECT_EQ((*grid)[0], (P{0xA1, 0xA1}));
    EXPECT_EQ((*grid)[93], (P{0xA1, 0xFE}));
    EXPECT_EQ((*grid)[94], (P{0xA2, 0xA1}));
    // Row 0xB0 starts after (0xB0 - 0xA1) = 15 full rows of 94, at index 1410.
    EXPECT_EQ((*grid)[(0xB0 - 0xA1) * 94], (P{0xB0, 0xA1}));
    EXPECT_EQ(grid->back(), (P{0xF7, 0xFE}));
    // Each pair is read as a big-endian 16-bit code and must exceed the one before, so the grid is
    // strictly ascending with no repeats.
    for (std::size_t k = 1; k < grid->size(); ++k)
        ASSERT_LT(((*grid)[k - 1][0] << 8) | (*grid)[k - 1][1], ((*grid)[k][0] << 8) | (*grid)[k][1]);

    const std::vector<std::uint8_t> three = {0xBA, 0xA3, 'A'};
    const auto pairs = RenderSequence(three);
    ASSERT_TRUE(pairs);
    // The lead 0xBA takes the next byte as its partner; the lone trailing 'A' becomes a pair with
    // a zero second byte.
    EXPECT_EQ(*pairs, (std::vector<P>{{0xBA, 0xA3}, {'A', 0}}));

    // Bytes are paired two by two, so 10000 letters give 5000 pairs. The limit counts bytes, and
    // 10001 is one too many.
    EXPECT_EQ(RenderSequence(std::vector<std::uint8_t>(10000, 'A'))->size(), 5000u);
    const auto refused = RenderSequence(std::vector<std::uint8_t>(10001, 'A'));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, kTextTooLongMessage);
    // The text ends at its first zero byte, as a zero-terminated string does.
    std::vector<std::uint8_t> long_with_zero(10001, 'A');
    // The zero at index 4 cuts the text to four letters, that is two pairs. The 10001-byte vector
    // is not refused, so the length limit is applied after the cut.
    long_with_zero[4] = 0;
    EXPECT_EQ(RenderSequence(long_with_zero)->size(), 2u);
}

TEST(RenderGlyphs, TextModeCountsProgressAndRefusal) {
    RasterSettings s;
    std::vector<int> progress;
    RenderCallbacks cb;
    // Collects every progress value the run reports, in the order they arrive.
    cb.progress = [&](int v) { progress.push_back(v); };
    const auto r = RenderGlyphs(s, Gb("海洋A"), cb);  // five bytes: the last drawn alone
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->glyphCount, 3);
    EXPECT_EQ(r->glyphs.size(), 3u * 72);
    EXPECT_EQ(r->drawingFace, "WenQuanYi Zen Hei");
    ASSERT_FALSE(progress.empty());
    // The last report is 80 and the values never go down, so progress only moves forward during
    // the glyph loop.
    EXPECT_EQ(progress.back(), 80);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.front(), 32);  // pos 2 of 5 bytes: 2 / 0.0625
    EXPECT_EQ(r->durationText.rfind("生成字库耗时: ", 0), 0u);
    // The third glyph is the letter A alone. Only the square (6, 6)-(26, 26) and the
    // letter's own narrow cell are whitened before it, so 洋's ink at x 27 to 30 stays
    // beside it; inside dots 0 to 19 it is the letter drawn by itself.
    Glyph third{};
    // Offset 144 = 2 x 72 bytes, the start of the third glyph.
    std::copy_n(r->glyphs.begin() + 144, 72, third.begin());
    const Glyph alone = FirstGlyph(s, "A");
    EXPECT_GT(InkCount(alone), 10);
    int leftover = 0;
    for (int row = 0; row < 24; ++row)
        for (int c = 0; c < 24; ++c) {
            // Only dots 0 to 19 on both axes must match the letter drawn alone; further right, ink
            // left over from 洋 may remain.
            if (c < 20 && row < 20) {
                EXPECT_EQ(GlyphDot(third, c, row), GlyphDot(alone, c, row)) << c << "," << row;
            }
            // Counts dots inked in the third glyph but not in A alone, that is ink carried over
            // from the glyph before.
            leftover += GlyphDot(third, c, row) && !GlyphDot(alone, c, row);
        }
    EXPECT_GT(leftover, 0);

    // The same byte limit holds for full rendering: 10000 one-byte characters make 5000 glyphs,
    // and 10001 are refused even with callbacks set.
    const auto exact = RenderGlyphs(s, std::vector<std::uint8_t>(10000, '.'));
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->glyphCount, 5000);
    const auto refused = RenderGlyphs(s, std::vector<std::uint8_t>(10001, '.'), cb);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, kTextTooLongMessage);
}

TEST(RenderGlyphs, LivePictureCanStopTheRun) {
    RasterSettings s;
    int calls = 0;
    RenderCallbacks cb;
    // Called once per drawn glyph with the canvas and the glyph's index from 0. The return value
    // decides whether the run goes on.
    cb.glyphDrawn = [&](const GlyphCanvas& canvas, int index) {
        EXPECT_EQ(index, calls);
        EXPECT_GT(std::count_if(canvas.Greys().begin(), canvas.Greys().end(), IsInkGrey), 0);
        // Returns true after the first glyph and false after the second, so only two of the five
        // glyphs are drawn. The run still succeeds, with cancelled set.
        return ++calls < 2;
    };
    const auto r = RenderGlyphs(s, Gb("一二三四五"), cb);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->cancelled);
    EXPECT_EQ(calls, 2);
}

TEST(GlyphCanvas, InkRuleAtTheThreshold) {
    // Pins the rule on both sides. Grey 0xB7 inks and 0xB8 does not, and with the high byte at
    // 0xB7 a single step in the low byte, FFFE to FFFF, decides it.
    EXPECT_TRUE(IsInkColour(0xB7B7B7));
    EXPECT_FALSE(IsInkColour(0xB8B8B8));
    EXPECT_TRUE(IsInkColour(0xB7FFFE));
    EXPECT_FALSE(IsInkColour(0xB7FFFF));
    auto canvas = GlyphCanvas::Open(RasterSettings{});
    ASSERT_TRUE(canvas);
    // The glyph square spans canvas pixels 7 to 30, so pixel (7, 7) is dot (0, 0) and pixel (30,
    // 30) is dot 7 + 23 = (23, 23).
    canvas->FillRect(7, 7, 7, 7, 0xB7);    // dot (0, 0)
    canvas->FillRect(30, 30, 30, 30, 0xB8);  // dot (23, 23)
    canvas->FillRect(6, 6, 6, 6, 0x00);    // outside the square
    const Glyph g = canvas->ReadGlyph();
    EXPECT_TRUE(GlyphDot(g, 0, 0));
    EXPECT_FALSE(GlyphDot(g, 23, 23));
    // Only the 0xB7 pixel counts: 0xB8 is too light, and the black pixel at (6, 6) lies outside
    // the square.
    EXPECT_EQ(InkCount(g), 1);
    EXPECT_EQ(canvas->Pixel(7, 7), 0xB7B7B7u);
    // A pixel read outside the canvas gives white rather than failing.
    EXPECT_EQ(canvas->Pixel(-1, 3), 0xFFFFFFu);
}

TEST(GlyphCanvas, OffsetsMoveTheInkByWholeDots) {
    RasterSettings s;
    const Glyph base = FirstGlyph(s, "海");
    ASSERT_GT(InkCount(base), 60);
    // offsetX 0 moves the ink 7 dots left of the default glyph, and offsetX 7 leaves x unchanged,
    // so the default x offset is 7.
    s.offsetX = 0;
    const Glyph left = FirstGlyph(s, "海");
    s.offsetX = 7;
    // offsetY 10 moves the ink 3 dots down from the default, so the default y offset is 7.
    s.offsetY = 10;
    const Glyph down = FirstGlyph(s, "海");
    for (int r = 0; r < 24; ++r)
        for (int c = 0; c < 24; ++c) {
            // Compared only where the source column c + 7 is still inside the 24 dots.
            if (c + 7 < 24) {
                EXPECT_EQ(GlyphDot(left, c, r), GlyphDot(base, c + 7, r)) << c << "," << r;
            }
            // Rows 0 to 2 of the moved glyph have no source row in the base, so they are skipped.
            if (r >= 3) {
                EXPECT_EQ(GlyphDot(down, c, r), GlyphDot(base, c, r - 3)) << c << "," << r;
            }
        }
    EXPECT_LT(InkCount(left), InkCount(base));  // the left part is cut off
}

TEST(GlyphCanvas, SubstitutesAndEmboldens) {
    struct Case {
        const char* face;
        int weight;
        const char* family;
        bool substituted;
        bool syntheticBold;
    };
    // Each requested face resolves to an installed family. Weight 700 on a substituted face sets
    // syntheticBold and 400 does not. A face found under its own name is not substituted.
    for (const Case c : {Case{"黑体", 700, "WenQuanYi Zen Hei", true, true},
                         Case{"SimHei", 400, "WenQuanYi Zen Hei", true, false},
                         Case{"楷体_GB2312", 700, "AR PL UKai CN", true, true},
                         Case{"KaiTi", 400, "AR PL UKai CN", true, false},
                         Case{"WenQuanYi Zen Hei", 400, "WenQuanYi Zen Hei", false, false}}) {
        RasterSettings s;
        s.fontFace = c.face;
        s.weight = c.weight;
        const auto f = ResolveFont(s);
        ASSERT_TRUE(f) << c.face;
        EXPECT_EQ(f->family, c.family) << c.face;
        EXPECT_EQ(f->substituted, c.substituted) << c.face;
        EXPECT_EQ(f->syntheticBold, c.syntheticBold) << c.face;
    }
    // A face nobody has still draws (fontconfig's choice for Chinese text), and says which.
    RasterSettings unknown;
    unknown.fontFace = "No Such Face 12345";
    // The preview still succeeds with an unknown face, reporting the substitution and a non-empty
    // drawing face.
    const auto preview = DrawPreviewText(unknown, "海");
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->substituted);
    EXPECT_FALSE(preview->drawingFace.empty());

    RasterSettings regular;
    regular.weight = kWeightRegular;
    // The default weight draws at least 20 more dots than kWeightRegular, so the default is the
    // bolder one.
    EXPECT_GT(InkCount(FirstGlyph(RasterSettings{}, "海")), InkCount(FirstGlyph(regular, "海")) + 20);
}

// The cell's baseline sits at the em box's top: with the default settings the GB2312
// first-level hanzi stay inside the 24 x 24 square; with the font's ascender they do not.
TEST(GlyphCanvas, DefaultSettingsKeepFirstLevelHanziInsideTheSquare) {
    // Draws each GB2312 first-level hanzi (leads 0xB0 to 0xD7, the last row ending at trail 0xF9)
    // and counts the inked pixels outside the square at x 7 to 30, y 4 to 27, summed over all
    // characters.
    auto count = [](CellOrigin origin) {
        RasterSettings s;
        s.cellOrigin = origin;
        auto canvas = GlyphCanvas::Open(s);
        EXPECT_TRUE(canvas);
        long outside = 0;
        for (int lead = 0xB0; lead <= 0xD7; ++lead)
            for (int trail = 0xA1; trail <= (lead == 0xD7 ? 0xF9 : 0xFE); ++trail) {
                // Cleared before each character, so every count sees only that character's ink.
                canvas->Clear();
                const std::uint8_t gb[2] = {static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)};
                canvas->DrawText(gb, 7, 4);  // room above and below the square (y 4 to 27)
                for (int y = 0; y < kCanvasSize; ++y)
                    for (int x = 0; x < kCanvasSize; ++x)
                        if (canvas->IsInk(x, y) && (x < 7 || x > 30 || y < 4 || y > 27)) ++outside;
            }
        return outside;
    };
    const long emBox = count(CellOrigin::IdeographicEmBox);
    const long ascender = count(CellOrigin::FontAscender);
    RecordProperty("dotsOutsideEmBox", static_cast<int>(emBox));
    RecordProperty("dotsOutsideAscender", static_cast<int>(ascender));
    // The em-box origin leaves under 1000 stray pixels over all the characters; the ascender
    // origin leaves over 50000.
    EXPECT_LT(emBox, 1000);
    EXPECT_GT(ascender, 50000);
}

TEST(DrawPreview, GuideLinesDotsAndTheRenderedGlyph) {
    RasterSettings s;
    const auto p = DrawPreviewText(s, "海");
    ASSERT_TRUE(p);
    // The picture is 36 wide: the square at 7 to 30 plus guide lines in column and row 6 and 31,
    // running edge to edge.
    ASSERT_EQ(p->picture.width, 36);
    for (const auto& [x, y] : {std::pair{0, 6}, {35, 6}, {0, 31}, {6, 0}, {6, 35}, {31, 20}})
        EXPECT_EQ(p->picture.At(x, y), kGuideLineColour) << x << "," << y;
    // No pixel inside the square has the guide colour, so the guide lines never cover a glyph's
    // ink.
    for (int y = 7; y <= 30; ++y)
        for (int x = 7; x <= 30; ++x) ASSERT_NE(p->picture.At(x, y), kGuideLineColour);
    EXPECT_EQ(p->glyph, FirstGlyph(s, "海"));
    for (int r = 0; r < 24; ++r)
        for (int c = 0; c < 24; ++c) EXPECT_EQ(p->Dot(c, r), IsInkColour(p->picture.At(c + 7, r + 7)));
    // Two letters draw side by side.
    const auto ab = DrawPreviewText(s, "AB");
    ASSERT_TRUE(ab);
    int leftInk = 0, rightInk = 0;
    for (int r = 0; r < 24; ++r)
        for (int c = 0; c < 24; ++c) (c < 12 ? leftInk : rightInk) += ab->Dot(c, r);
    EXPECT_GT(leftInk, 10);
    EXPECT_GT(rightInk, 10);
    // A larger size spills past the square: only its upper-left part is seen.
    s.pointSize = 24;
    EXPECT_GT(InkCount(DrawPreviewText(s, "海")->glyph), InkCount(p->glyph));
}

TEST(DurationText, GeneralDecimalSeconds) {
    // Milliseconds are shown as seconds with no trailing zeros: 1500 gives 1.5, 16 gives 0.016, 0
    // gives 0.
    EXPECT_EQ(DurationText(1500), "生成字库耗时: 1.5秒");
    EXPECT_EQ(DurationText(16), "生成字库耗时: 0.016秒");
    EXPECT_EQ(DurationText(0), "生成字库耗时: 0秒");
}

}  // namespace
}  // namespace zelmor
