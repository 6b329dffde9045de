/*
 * Tests the trimmed glyph store. TrimGlyphs cuts each 72-byte glyph to the span from its first to
 * its last non-zero byte, keeping an in-glyph start offset per glyph and running end totals.
 * ExpandGlyphs rebuilds the full glyphs from those arrays and an optional symbol base.
 * LibraryGlyphs reads the glyphs of a library located in built data. Round trips and damaged
 * tables check that both directions agree and stay in bounds.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fixtures/font_library_builder.h"
#include "font/glyph.h"

namespace zelmor {
namespace {

// Glyphs laid end to end, 72 bytes each, as TrimGlyphs takes them and ExpandGlyphs returns them.
std::vector<std::uint8_t> Concat(const std::vector<fixtures::GlyphBytes>& glyphs) {
    std::vector<std::uint8_t> out;
    for (const auto& g : glyphs) out.insert(out.end(), g.begin(), g.end());
    return out;
}

TEST(TrimGlyphs, EdgeGlyphsTrimAsExpected) {
    std::vector<fixtures::GlyphBytes> glyphs = {
        fixtures::SingleByteGlyph(0, 0x01),   // only byte 0: one byte, start 0
        fixtures::GlyphBytes{},               // no ink: no bytes, start 0
        fixtures::SingleByteGlyph(71, 0x80),  // only the last byte
        fixtures::TestGlyph(5),
    };
    glyphs[3][5 * 3 + 1] = 0;  // zero bytes inside a trimmed glyph stay
    const auto t = TrimGlyphs(Concat(glyphs));
    ASSERT_TRUE(t);
    // Starts are offsets inside the glyph; an inkless glyph keeps start 0 and adds no bytes, so
    // its end repeats the previous one.
    EXPECT_EQ(t->starts[0], 0);
    EXPECT_EQ(t->starts[1], 0);
    EXPECT_EQ(t->starts[2], 71);
    EXPECT_EQ(t->starts[3], 6);  // TestGlyph(5) starts in row 2
    EXPECT_EQ(t->ends[0], 1);
    EXPECT_EQ(t->ends[1], 1);
    EXPECT_EQ(t->ends[2], 2);
    const int lastRow = 21 - 5 % 3;
    // With lastRow 21 - 5 % 3 = 19, the kept span runs from byte 6 to byte 19 * 3 + 2 = 59, which
    // is 54 bytes, so the fourth end is 2 + 54 = 56.
    EXPECT_EQ(t->ends[3], 2 + (lastRow * 3 + 2 - 6 + 1));
    EXPECT_EQ(t->total, t->ends[3]);
    EXPECT_EQ(t->data.size(), t->total);
    EXPECT_EQ(t->data[0], 0x01);
    EXPECT_EQ(t->data[1], 0x80);
}

TEST(TrimGlyphs, RoundTripsThroughExpandWithAndWithoutSymbols) {
    std::mt19937 random(7);
    std::vector<fixtures::GlyphBytes> glyphs;
    for (int k = 0; k < 200; ++k) {
        fixtures::GlyphBytes g{};
        const int first = static_cast<int>(random() % 72);
        // last lies between first and 71, so every span fits inside its 72 bytes.
        const int last = first + static_cast<int>(random() % static_cast<unsigned>(72 - first));
        // Every third glyph uses the mask 0x11, leaving many zero bytes that must survive inside a
        // span.
        for (int i = first; i <= last; ++i) g[i] = static_cast<std::uint8_t>(random() & (k % 3 ? 0xFF : 0x11));
        if (k % 17 == 0) g = {};  // some glyphs without ink
        glyphs.push_back(g);
    }
    const auto bytes = Concat(glyphs);
    const auto t = TrimGlyphs(bytes);
    ASSERT_TRUE(t);
    EXPECT_EQ(ExpandGlyphs(t->data, t->starts, t->ends, 200, 0), bytes);

    // Symbols in front: the hanzi part starts symbolBase bytes into the trimmed data.
    const std::vector<fixtures::GlyphBytes> symbols = {fixtures::TestGlyph(1), fixtures::TestGlyph(2)};
    const auto s = TrimGlyphs(Concat(symbols));
    ASSERT_TRUE(s);
    // Passing s->total offsets every end entry by the symbol bytes, so the hanzi ends continue
    // after them.
    const auto h = TrimGlyphs(bytes, s->total);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->ends.back(), s->total + t->total);
    EXPECT_EQ(ExpandGlyphs(h->data, h->starts, h->ends, 200, static_cast<std::int32_t>(s->total)), bytes);
}

TEST(TrimGlyphs, RunningTotalPastFFFFIsRefused) {
    std::vector<fixtures::GlyphBytes> full(910, fixtures::GlyphBytes{});
    for (auto& g : full) {
        g[0] = 1;
        g[71] = 1;
    }
    // 910 glyphs with ink at bytes 0 and 71 keep all 72 bytes: 910 * 72 = 65520, and a base of 15
    // reaches 65535, the most an end entry holds.
    ASSERT_TRUE(TrimGlyphs(Concat(full)));  // 65520 bytes
    EXPECT_TRUE(TrimGlyphs(Concat(full), 15));   // exactly 65535
    const auto over = TrimGlyphs(Concat(full), 16);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().code, ErrorCode::TooLarge);
    // A 911th glyph pushes the total to 65592 even without a base.
    full.push_back(full[0]);
    EXPECT_FALSE(TrimGlyphs(Concat(full)));
}

TEST(ExpandGlyphs, DamagedTablesNeverWritePastAGlyphOrReadPastTheData) {
    const std::vector<std::uint8_t> data(100, 0xAB);
    const std::vector<std::uint8_t> starts = {70, 200, 0, 0, 10};
    const std::vector<std::uint16_t> ends = {50, 60, 40, 65535, 65535};
    // Six glyphs but only five entries. Glyph k copies the bytes between the previous end and its
    // own end to its start, clipped to the glyph and to the data.
    const auto out = ExpandGlyphs(data, starts, ends, 6, 0);
    ASSERT_EQ(out.size(), 6u * 72);
    EXPECT_EQ(out[70], 0xAB);  // 50 bytes from index 70: only two fit
    EXPECT_EQ(out[71], 0xAB);
    for (int i = 0; i < 70; ++i) EXPECT_EQ(out[i], 0);
    for (int i = 72; i < 144; ++i) EXPECT_EQ(out[i], 0) << i;    // start index 200: blank
    for (int i = 144; i < 216; ++i) EXPECT_EQ(out[i], 0) << i;   // falling end entry: blank
    for (int i = 216; i < 216 + 60; ++i) EXPECT_EQ(out[i], 0xAB) << i;  // 40..100 available
    for (int i = 216 + 60; i < 288; ++i) EXPECT_EQ(out[i], 0) << i;
    for (int i = 288; i < 6 * 72; ++i) EXPECT_EQ(out[i], 0) << i;  // no entries left
    EXPECT_TRUE(ExpandGlyphs(data, starts, ends, 0, 0).empty());
}

TEST(LibraryGlyphs, GivesTheBuiltGlyphsInEveryLayout) {
    for (const bool standard : {false, true})
        for (const auto symbols : {fixtures::FontSymbols::None, fixtures::FontSymbols::Diamond, fixtures::FontSymbols::Quotes}) {
            fixtures::FontLibrarySpec spec;
            spec.standard = standard;
            spec.symbols = symbols;
            // Glyph 7 is blanked and glyph 8 holds one full byte, so inkless and one-byte spans
            // appear in every layout.
            spec.glyphOverrides = {{7, fixtures::GlyphBytes{}}, {8, fixtures::SingleByteGlyph(0, 0xFF)}};
            const auto built = fixtures::BuildFontLibrary(spec);
            FontLibrary lib;
            ASSERT_TRUE(LocateFontLibrary(lib, built.data));
            const auto glyphs = LibraryGlyphs(lib, built.data);
            ASSERT_TRUE(glyphs);
            EXPECT_EQ(*glyphs, Concat(built.glyphs)) << standard << static_cast<int>(symbols);
        }
    // A library that was never located gives a failure rather than empty glyphs.
    EXPECT_FALSE(LibraryGlyphs(FontLibrary{}, {}));
}

}  // namespace
}  // namespace zelmor
