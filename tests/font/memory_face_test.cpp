// A font drawn from bytes in memory (the page's picked file) against the same file drawn
// from its path: the same glyphs, the same preview, the same face; and the refusals of a
// picked file that is too large or no font.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/cp936.h"
#include "common/file_io.h"
#include "common/limits.h"
#include "font/glyph_canvas.h"
#include "font/rasterizer.h"
#include "fixtures/sample_font_library.h"
#include "fixtures/truetype_builder.h"

namespace zelmor {
namespace {

std::vector<std::uint8_t> SampleFontBytes() {
    auto bytes = ReadWholeFile(kSampleFontPath);
    EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error().message);
    return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

std::shared_ptr<const FontFileBytes> PickedSampleFont() {
    auto picked = ReadFontFileBytes("wqy-zenhei.ttc", SampleFontBytes());
    EXPECT_TRUE(picked) << (picked ? "" : picked.error().message);
    return picked ? *picked : nullptr;
}

struct SettingsCase {
    const char* name;
    int weight;
    bool italic;
    int pointSize;
    int offsetX;
    int offsetY;
};

// The generator's default settings, its regular style, an italic one, the smallest and the
// largest size with moved offsets: synthetic bold and italic go through the same path.
constexpr SettingsCase kSettingsCases[] = {
    {"default", kWeightBold, false, kDefaultPointSize, kDefaultOffset, kDefaultOffset},
    {"regular", kWeightRegular, false, kDefaultPointSize, kDefaultOffset, kDefaultOffset},
    {"italic", kWeightRegular, true, 20, 5, 9},
    {"smallest", kWeightBold, false, kMinPointSize, kMinOffset, kMaxOffset},
    {"largest", kWeightRegular, false, kMaxPointSize, kMaxOffset, kMinOffset},
};

TEST(MemoryFace, DrawsWhatThePathFaceDraws) {
    const auto picked = PickedSampleFont();
    ASSERT_TRUE(picked);
    // Hanzi, full-width punctuation, ASCII letters and digits, and one character the face lacks.
    const std::vector<std::uint8_t> text = Utf8ToCp936("海字库，Ag1〓");
    for (const SettingsCase& c : kSettingsCases) {
        SCOPED_TRACE(c.name);
        RasterSettings fromPath;
        fromPath.fontFile = kSampleFontPath;
        fromPath.weight = c.weight;
        fromPath.italic = c.italic;
        fromPath.pointSize = c.pointSize;
        fromPath.offsetX = c.offsetX;
        fromPath.offsetY = c.offsetY;
        RasterSettings fromMemory = fromPath;
        fromMemory.fontFile.clear();
        fromMemory.fontBytes = picked;

        const auto a = RenderGlyphs(fromPath, text);
        const auto b = RenderGlyphs(fromMemory, text);
        ASSERT_TRUE(a) << a.error().message;
        ASSERT_TRUE(b) << b.error().message;
        EXPECT_EQ(a->glyphCount, b->glyphCount);
        EXPECT_EQ(a->glyphs, b->glyphs);
        EXPECT_EQ(a->drawingFace, b->drawingFace);
        EXPECT_FALSE(b->drawingFace.empty());

        const auto previewA = DrawPreviewText(fromPath, "海");
        const auto previewB = DrawPreviewText(fromMemory, "海");
        ASSERT_TRUE(previewA && previewB);
        EXPECT_EQ(previewA->picture, previewB->picture);
        EXPECT_EQ(previewA->dots, previewB->dots);
    }
}

// FreeType reads the bytes as it draws: the canvas keeps them after every other owner let go.
TEST(MemoryFace, TheCanvasKeepsTheBytesAlive) {
    RasterSettings settings;
    settings.fontBytes = PickedSampleFont();
    ASSERT_TRUE(settings.fontBytes);
    auto canvas = GlyphCanvas::Open(settings);
    ASSERT_TRUE(canvas) << canvas.error().message;
    settings.fontBytes.reset();
    canvas->DrawText(Utf8ToCp936("海"), 7, 7);
    const Glyph glyph = canvas->ReadGlyph();
    int ink = 0;
    for (const std::uint8_t byte : glyph) ink += __builtin_popcount(byte);
    EXPECT_GT(ink, 40);
}

TEST(MemoryFace, PickedFilesThatAreRefused) {
    const std::vector<std::uint8_t> font = SampleFontBytes();
    ASSERT_GT(font.size(), 4096u);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        ErrorCode code;
        std::string says;
    };
    // A font of bitmaps alone, in BDF's text form: FreeType opens it, but it has no outlines to draw.
    const std::string bdf =
        "STARTFONT 2.1\nFONT -misc-test-medium-r-normal--8-80-75-75-c-80-iso10646-1\nSIZE 8 75 75\n"
        "FONTBOUNDINGBOX 8 8 0 0\nSTARTPROPERTIES 2\nFONT_ASCENT 8\nFONT_DESCENT 0\nENDPROPERTIES\nCHARS 1\n"
        "STARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 8 0 0\nBITMAP\n"
        "18\n24\n42\n42\n7E\n42\n42\n00\nENDCHAR\nENDFONT\n";
    const Case cases[] = {
        {"bitmaps.bdf", std::vector<std::uint8_t>(bdf.begin(), bdf.end()), ErrorCode::InvalidArgument, "不是可用的字体文件"},
        {"huge.ttf", std::vector<std::uint8_t>(kMaxFontFileBytes + 1), ErrorCode::TooLarge, kFontFileLimitName},
        {"empty.ttf", {}, ErrorCode::InvalidArgument, "不是可用的字体文件"},
        {"text.ttf", std::vector<std::uint8_t>(1000, 'x'), ErrorCode::InvalidArgument, "不是可用的字体文件"},
        {"cut.ttc", std::vector<std::uint8_t>(font.begin(), font.begin() + 64), ErrorCode::InvalidArgument,
         "不是可用的字体文件"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto picked = ReadFontFileBytes(c.name, c.bytes);
        ASSERT_FALSE(picked);
        EXPECT_EQ(picked.error().code, c.code);
        EXPECT_NE(picked.error().message.find(c.says), std::string::npos) << picked.error().message;
        EXPECT_NE(picked.error().message.find(c.name), std::string::npos) << picked.error().message;
    }
    // At the limit the size passes and the bytes are looked at.
    const auto atLimit = ReadFontFileBytes("zeros.ttf", std::vector<std::uint8_t>(kMaxFontFileBytes));
    ASSERT_FALSE(atLimit);
    EXPECT_EQ(atLimit.error().code, ErrorCode::InvalidArgument);
}

// A font built here, whose outlines are known: 口 fills the em square, 一 is a bar 144
// units high whose top lies 512 units above the baseline, A is not in the font. At 24
// pixels an em the baseline is 21 pixels below the cell's top (the em box's top, 20.625
// pixels up, rounded up), the cell at the canvas's (7, 7): the em spans canvas rows 7.375
// to 31.375 and the bar rows 16 to 19.375; a pixel is ink from about a third covered.
TEST(MemoryFace, DrawsABuiltFontWhereItsOutlinesLie) {
    using fixtures::TrueTypeRectangle;
    const auto font = fixtures::BuildTrueTypeFont({
        {u'一', {TrueTypeRectangle(0, 368, 1024, 512)}},
        {u'口', {TrueTypeRectangle(0, -144, 1024, 880)}},
    });
    const auto picked = ReadFontFileBytes("built.ttf", font);
    ASSERT_TRUE(picked) << picked.error().message;
    RasterSettings settings;
    settings.weight = kWeightRegular;
    settings.fontBytes = *picked;

    const auto dotsOf = [&](const char* character) {
        const auto preview = DrawPreviewText(settings, character);
        EXPECT_TRUE(preview) << (preview ? "" : preview.error().message);
        return preview ? preview->dots : decltype(preview->dots){};
    };
    const auto square = dotsOf("口");
    EXPECT_EQ(std::count(square.begin(), square.end(), true), kGlyphDots * kGlyphDots);
    const auto bar = dotsOf("一");
    for (int row = 0; row < kGlyphDots; ++row) {
        const bool inBar = row + kGlyphOrigin >= 16 && row + kGlyphOrigin <= 19;
        for (int column = 0; column < kGlyphDots; ++column)
            EXPECT_EQ(bar[static_cast<std::size_t>(row * kGlyphDots + column)], inBar) << row << ", " << column;
    }
    const auto missing = dotsOf("A");
    EXPECT_EQ(std::count(missing.begin(), missing.end(), true), 0);
    const auto preview = DrawPreviewText(settings, "口");
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->drawingFace, "Zelmor Test");
}

// The page before a file is picked: drawing says to pick one, and nothing else is looked for.
TEST(MemoryFace, NoFilePickedYet) {
    RasterSettings settings;
    settings.fontBytes = std::make_shared<const FontFileBytes>();
    const auto canvas = GlyphCanvas::Open(settings);
    ASSERT_FALSE(canvas);
    EXPECT_EQ(canvas.error().message, kNoFontFileText);
    const auto preview = DrawPreviewText(settings, "海");
    ASSERT_FALSE(preview);
    EXPECT_EQ(preview.error().message, kNoFontFileText);
}

}  // namespace
}  // namespace zelmor
