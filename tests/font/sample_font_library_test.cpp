/*
 * Builds the sample font library from a font file and embeds it in main code data at
 * kSampleFontLibraryOffset, with filler on either side. LocateFontLibrary must then find it as a
 * trimmed library with the diamond and a map, and every glyph from LibraryGlyphs must hold ink. A
 * missing font file makes the build fail.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures/sample_font_library.h"
#include "font/glyph.h"

namespace zelmor {
namespace {

TEST(SampleFontLibrary, IsLocatedAsATrimmedLibraryWithTheDiamondAndItsMap) {
    const auto sample = BuildSampleFontLibrary();
    ASSERT_TRUE(sample) << sample.error().message;
    ASSERT_GT(sample->charCount, 500);
    EXPECT_EQ(sample->codes.front(), 0x4E00);
    // The sorted code list ends with the closing pair U+9F50, U+9F99.
    EXPECT_EQ(sample->codes[sample->codes.size() - 2], 0x9F50);
    EXPECT_EQ(sample->codes.back(), 0x9F99);
    EXPECT_TRUE(std::is_sorted(sample->codes.begin(), sample->codes.end()));

    // Placed in main code data the way the sample generator places it.
    std::vector<std::uint8_t> mainCode(kSampleFontLibraryOffset, 0x27);
    mainCode.insert(mainCode.end(), sample->bytes.begin(), sample->bytes.end());
    mainCode.insert(mainCode.end(), 4096, 0x27);
    FontLibrary lib;
    ASSERT_TRUE(LocateFontLibrary(lib, mainCode));
    EXPECT_FALSE(lib.standardLayout);
    EXPECT_TRUE(lib.diamondBefore);
    EXPECT_EQ(lib.charCount, sample->charCount);
    EXPECT_EQ(lib.codeTableStart, kSampleFontLibraryOffset + sample->codeTableStart);
    EXPECT_EQ(lib.mapTable, kSampleFontLibraryOffset + sample->mapTable);
    EXPECT_GT(lib.symbolBase, 0);
    // Capacity is what remains from symbolBase up to kMaxTrimmedBytes.
    EXPECT_EQ(lib.glyphCapacity, kMaxTrimmedBytes - lib.symbolBase);
    EXPECT_GT(lib.glyphDataLength, 40000);
    RecordProperty("charCount", lib.charCount);

    const auto glyphs = LibraryGlyphs(lib, mainCode);
    ASSERT_TRUE(glyphs);
    for (std::int32_t k = 0; k < lib.charCount; ++k) {
        // Each expanded glyph is 72 bytes; needing more than two non-zero bytes rules out blank
        // glyphs.
        const auto g = ByteView(*glyphs).subspan(static_cast<std::size_t>(k) * 72, 72);
        EXPECT_GT(std::count_if(g.begin(), g.end(), [](std::uint8_t b) { return b != 0; }), 2) << k;
    }
    // The map pattern's first match in the data is the B0A2 record (阿, U+963F).
    EXPECT_EQ(mainCode[static_cast<std::size_t>(lib.mapTable) + 2], 0x3F);
}

TEST(SampleFontLibrary, MissingFontIsReported) {
    SampleFontOptions options;
    options.fontPath = "/nonexistent/font.ttc";
    EXPECT_FALSE(BuildSampleFontLibrary(options));
}

}  // namespace
}  // namespace zelmor
