/*
 * Tests the locator that finds a font library's tables inside a byte image, starting with the
 * forward and backward pattern searches it uses. LocateFontLibrary is run on libraries from
 * fixtures::BuildFontLibrary in each layout and symbol variant, and each located field must equal
 * where the builder put it. Further cases probe the edges: the 4096 lower bound, how far before
 * the closing pair U+4E00 must lie, and the byte window that marks the standard layout. They also
 * cover data cut at every length, glyph capacity, the map table's 0x30000 bound and the summary
 * texts and JSON. Several failing cases require the record to be left equal to a default
 * FontLibrary.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixtures/font_library_builder.h"
#include "font/font_library.h"

namespace zelmor {
namespace {

using fixtures::BuildFontLibrary;
using fixtures::BuiltFontLibrary;
using fixtures::FontLibrarySpec;
using fixtures::FontSymbols;

// Narrows each int to a byte, so tests can write hex lists.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// Overwrites bytes in place from at onward. There is no bounds check, so at plus the value count
// must lie inside data.
void Patch(std::vector<std::uint8_t>& data, std::int64_t at, std::initializer_list<int> values) {
    for (int v : values) data[static_cast<std::size_t>(at++)] = static_cast<std::uint8_t>(v);
}

// Returns the first match at or after start, with an inner 0x3F matching any byte. At 1 the data
// holds A2 B0 77 96, so A2 B0 3F 96 matches with 0x3F over 0x77; searching from 2 finds nothing.
TEST(FindPattern, InnerWildcardMatchesAnyByteButOuterBytesAreExact) {
    const auto data = Bytes({0x00, 0xA2, 0xB0, 0x77, 0x96, 0x3F, 0xB0, 0x11, 0x3F});
    EXPECT_EQ(FindPattern(data, Bytes({0xA2, 0xB0, 0x3F, 0x96}), 0), 1);
    EXPECT_EQ(FindPattern(data, Bytes({0xA2, 0xB0, 0x3F, 0x96}), 2), -1);
    // A 0x3F in first or last place matches only 0x3F.
    EXPECT_EQ(FindPattern(data, Bytes({0x3F, 0xB0}), 0), 5);
    EXPECT_EQ(FindPattern(data, Bytes({0x11, 0x3F}), 0), 7);
    // 0x77 at offset 3 is preceded by B0, not 0x3F, so a leading 0x3F never matches as a wildcard.
    EXPECT_EQ(FindPattern(data, Bytes({0x3F, 0x77}), 0), -1);
    // Bounds: a match must end inside; odd arguments find nothing.
    EXPECT_EQ(FindPattern(data, Bytes({0x3F}), 8), 8);
    EXPECT_EQ(FindPattern(data, Bytes({0x3F, 0x00}), 8), -1);
    EXPECT_EQ(FindPattern(data, Bytes({}), 0), -1);
    EXPECT_EQ(FindPattern(data, Bytes({0xA2}), -1), -1);
    EXPECT_EQ(FindPattern(data, Bytes({0xA2}), 100), -1);
}

// Returns the start of the match whose last byte lies at or below the given position. From 6, the
// match 5..6 gives 5. From 5, offsets 4..5 hold 3F 00, so the next match is 2..3. From 2, the
// match 0..1 gives 0.
TEST(FindPatternBackward, TakesTheMatchWhoseLastByteIsNearestAtOrBelow) {
    //                          0     1     2     3     4     5     6
    const auto data = Bytes({0x00, 0x4E, 0x00, 0x4E, 0x3F, 0x00, 0x4E});
    const auto pattern = Bytes({0x00, 0x4E});
    EXPECT_EQ(FindPatternBackward(data, pattern, 6), 5);
    EXPECT_EQ(FindPatternBackward(data, pattern, 5), 2);
    EXPECT_EQ(FindPatternBackward(data, pattern, 3), 2);
    EXPECT_EQ(FindPatternBackward(data, pattern, 2), 0);
    EXPECT_EQ(FindPatternBackward(data, pattern, 0), 5);    // 0: from the last byte
    EXPECT_EQ(FindPatternBackward(data, pattern, 999), 5);  // past the end: from the last byte
    EXPECT_EQ(FindPatternBackward(data, pattern, -1), -1);
    // No wildcard backwards, and position 0 is never a last byte.
    EXPECT_EQ(FindPatternBackward(data, Bytes({0x4E, 0x3F, 0x4E}), 0), -1);
    EXPECT_EQ(FindPatternBackward(data, Bytes({0x00}), 1), -1);
    EXPECT_EQ(FindPatternBackward(data, Bytes({0x4E, 0x00, 0x4E, 0x00}), 3), -1);
}

// Fields that exist only in the trimmed layout are compared only there. A standard layout must
// report symbolBase 0.
void ExpectLocatedAsBuilt(const FontLibrary& lib, const BuiltFontLibrary& built, const FontLibrarySpec& spec) {
    EXPECT_EQ(lib.standardLayout, spec.standard);
    EXPECT_EQ(lib.diamondBefore, spec.symbols == FontSymbols::Diamond);
    EXPECT_EQ(lib.quotesBefore, spec.symbols == FontSymbols::Quotes);
    EXPECT_EQ(lib.codeTableStart, built.codeTableStart);
    EXPECT_EQ(lib.charCount, static_cast<std::int32_t>(built.codes.size()));
    EXPECT_EQ(lib.glyphDataStart, built.glyphDataStart);
    EXPECT_EQ(lib.glyphDataLength, built.glyphDataLength);
    EXPECT_EQ(lib.mapTable, built.mapTable);
    if (!spec.standard) {
        EXPECT_EQ(lib.startTable, built.startTable);
        EXPECT_EQ(lib.endTable, built.endTable);
        EXPECT_EQ(lib.symbolBase, built.symbolBase);
        EXPECT_EQ(lib.glyphCapacity, built.glyphCapacity);
    } else {
        EXPECT_EQ(lib.symbolBase, 0);
    }
}

struct LayoutCase {
    const char* name;
    FontLibrarySpec spec;
};

// Test names show the case's name rather than its bytes.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

// Each LayoutCase builds one library and checks every located field.
class LocateLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LocateLayouts, FindsEveryFieldWhereTheBuilderPutIt) {
    const FontLibrarySpec& spec = GetParam().spec;
    const BuiltFontLibrary built = BuildFontLibrary(spec);
    FontLibrary lib;
    ASSERT_TRUE(LocateFontLibrary(lib, built.data));
    ExpectLocatedAsBuilt(lib, built, spec);
}

FontLibrarySpec Spec(bool standard, FontSymbols symbols) {
    FontLibrarySpec s;
    s.standard = standard;
    s.symbols = symbols;
    return s;
}

// Sets the builder's three gap sizes on a trimmed diamond spec.
FontLibrarySpec WithGaps(int start, int end, int data) {
    FontLibrarySpec s = Spec(false, FontSymbols::Diamond);
    s.startTableGap = start;
    s.endTableGap = end;
    s.glyphDataGap = data;
    return s;
}

FontLibrarySpec OtherPair(bool standard) {
    FontLibrarySpec s = Spec(standard, FontSymbols::Quotes);
    s.otherClosingPair = true;
    return s;
}

FontLibrarySpec WithoutMap() {
    FontLibrarySpec s = Spec(false, FontSymbols::None);
    s.withMap = false;
    return s;
}

// The lambda names each instantiation after its case, so failures read as TrimmedDiamond and so
// on.
INSTANTIATE_TEST_SUITE_P(
    Layouts, LocateLayouts,
    ::testing::Values(LayoutCase{"TrimmedPlain", Spec(false, FontSymbols::None)},
                      LayoutCase{"TrimmedDiamond", Spec(false, FontSymbols::Diamond)},
                      LayoutCase{"TrimmedQuotes", Spec(false, FontSymbols::Quotes)},
                      LayoutCase{"StandardPlain", Spec(true, FontSymbols::None)},
                      LayoutCase{"StandardDiamond", Spec(true, FontSymbols::Diamond)},
                      LayoutCase{"StandardQuotesShiftNothing", Spec(true, FontSymbols::Quotes)},
                      LayoutCase{"TrimmedWidestGaps", WithGaps(3, 5, 8)},
                      LayoutCase{"TrimmedNoGaps", WithGaps(0, 0, 0)},
                      LayoutCase{"OtherClosingPairTrimmed", OtherPair(false)},
                      LayoutCase{"OtherClosingPairStandard", OtherPair(true)},
                      LayoutCase{"NoMapRecords", WithoutMap()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LocateFontLibrary, StandardDiamondGlyphDataStartsBehindTheSymbolGlyph) {
    const auto built = BuildFontLibrary(Spec(true, FontSymbols::Diamond));
    FontLibrary lib;
    ASSERT_TRUE(LocateFontLibrary(lib, built.data));
    // Glyph data starts 78 bytes past the closing pair with the diamond and 6 with quotes. The
    // difference of 72 is one glyph.
    EXPECT_EQ(lib.glyphDataStart, built.closingPair + 78);
    const auto quotes = BuildFontLibrary(Spec(true, FontSymbols::Quotes));
    ASSERT_TRUE(LocateFontLibrary(lib, quotes.data));
    EXPECT_EQ(lib.glyphDataStart, quotes.closingPair + 6);
}

TEST(LocateFontLibrary, TrimmedDiamondLengthIsLastEndEntryLessTheSymbolsLowByte) {
    const auto built = BuildFontLibrary(Spec(false, FontSymbols::Diamond));
    FontLibrary lib;
    ASSERT_TRUE(LocateFontLibrary(lib, built.data));
    // t lies just past the end table's charCount two-byte entries, so t - 2 holds the last end
    // entry.
    const std::int64_t t = lib.endTable + 2 * lib.charCount;
    const int lastEnd = built.data[t - 2] | (built.data[t - 1] << 8);
    EXPECT_GT(lib.symbolBase, 0);
    EXPECT_EQ(lib.symbolBase, built.data[lib.endTable - 2]);
    // For example, a last end of 5000 with symbolBase 40 gives a length of 4960.
    EXPECT_EQ(lib.glyphDataLength, lastEnd - lib.symbolBase);
}

TEST(LocateFontLibrary, MainClosingPairWinsWhereverTheOtherStands) {
    FontLibrarySpec spec = Spec(false, FontSymbols::None);
    auto built = BuildFontLibrary(spec);
    // The other pair earlier, at 4096 and beyond: still the main pair's position.
    Patch(built.data, 4200, {0xD8, 0x9E, 0x99, 0x9F});
    FontLibrary lib;
    ASSERT_TRUE(LocateFontLibrary(lib, built.data));
    ExpectLocatedAsBuilt(lib, built, spec);

    // A library with the other pair, and the main pair before offset 4096: that one is
    // never seen, so the other pair closes the table.
    FontLibrarySpec other = Spec(false, FontSymbols::None);
    other.otherClosingPair = true;
    auto built2 = BuildFontLibrary(other);
    // Written at 4092, the main pair straddles 4096 and is not seen, so the other pair still
    // closes the table. Written at 4096, it is found and wins, but the locate then fails on the
    // U+4E00 bound.
    Patch(built2.data, 4092, {0x50, 0x9F, 0x99, 0x9F});  // starts before 4096
    ASSERT_TRUE(LocateFontLibrary(lib, built2.data));
    ExpectLocatedAsBuilt(lib, built2, other);
    Patch(built2.data, 4096, {0x50, 0x9F, 0x99, 0x9F});  // from 4096 on it is found
    EXPECT_FALSE(LocateFontLibrary(lib, built2.data));    // and U+4E00 would lie at or below 4096
}

TEST(LocateFontLibrary, CodeTableMustStartAbove4096) {
    struct Case {
        std::int64_t start;
        bool located;
    };
    // 4096 and 4094 are refused while 4097 and 4098 are accepted, so the start must be strictly
    // above 4096. The preset charCount of 77 proves that a failure resets the record to default.
    for (const Case c : {Case{4096, false}, Case{4094, false}, Case{4098, true}, Case{4097, true}}) {
        FontLibrarySpec spec = Spec(false, FontSymbols::None);
        spec.codeTableStart = c.start;
        const auto built = BuildFontLibrary(spec);
        FontLibrary lib;
        lib.charCount = 77;
        EXPECT_EQ(LocateFontLibrary(lib, built.data), c.located) << c.start;
        if (c.located) ExpectLocatedAsBuilt(lib, built, spec);
        else EXPECT_EQ(lib, FontLibrary{}) << c.start;
    }
}

TEST(LocateFontLibrary, BackwardSearchSkipsU4E00WhoseSecondByteLiesAfterEMinus100) {
    struct Case {
        std::int64_t lastByteFromE;  // where the decoy's byte 4E lies, relative to E
        bool decoyTaken;
    };
    for (const Case c : {Case{-99, false}, Case{-1, false}, Case{-100, true}, Case{-101, true}}) {
        // Standard layout: a decoy that is taken still leaves a readable library.
        FontLibrarySpec spec = Spec(true, FontSymbols::None);
        auto built = BuildFontLibrary(spec);
        // The decoy pair starts one byte before its 0x4E, so that byte lies at E + lastByteFromE.
        // Offsets -100 and below are taken; -99 through -1 are skipped.
        const std::int64_t decoy = built.closingPair + c.lastByteFromE - 1;
        Patch(built.data, decoy, {0x00, 0x4E});
        FontLibrary lib;
        ASSERT_TRUE(LocateFontLibrary(lib, built.data)) << c.lastByteFromE;
        EXPECT_EQ(lib.codeTableStart, c.decoyTaken ? decoy : built.codeTableStart) << c.lastByteFromE;
        // The code entries before E, plus the closing pair's two. For example, a start 300 bytes
        // before E gives 150 + 2 = 152.
        EXPECT_EQ(lib.charCount, (built.closingPair - lib.codeTableStart) / 2 + 2);
    }
}

TEST(LocateFontLibrary, Byte0x30InTheLayoutWindowKeepsTrimmedAnd0x31MakesStandard) {
    // Each of these glyph indices in turn gets a glyph whose start byte is 0x30 or 0x31. tailBytes
    // leaves room for the 72-byte glyphs a standard reading would need.
    for (int index : {1, 10, 120}) {
        for (const auto& [value, standard] : {std::pair{0x30, false}, std::pair{0x31, true}}) {
            FontLibrarySpec spec = Spec(false, FontSymbols::None);
            // A glyph whose first ink lies at byte `value` has start index `value`.
            spec.glyphOverrides = {{index, fixtures::SingleByteGlyph(value)}};
            spec.tailBytes = 20000;  // room for the glyphs a standard layout would read
            const auto built = BuildFontLibrary(spec);
            FontLibrary lib;
            ASSERT_TRUE(LocateFontLibrary(lib, built.data));
            EXPECT_EQ(lib.standardLayout, standard) << index << " " << value;
        }
    }
    // The window is E + 5 through E + 141: a 0x31 at E + 4 or from E + 142 on does not count,
    // and the rule the edit checks ask says the same as the locator.
    for (const auto& [offset, standard] : {std::pair{4, false}, std::pair{5, true}, std::pair{141, true}, std::pair{142, false},
                                           std::pair{143, false}, std::pair{145, false}}) {
        FontLibrarySpec spec = Spec(false, FontSymbols::None);
        spec.tailBytes = 20000;
        auto built = BuildFontLibrary(spec);
        Patch(built.data, built.closingPair + offset, {0x31});
        FontLibrary lib;
        ASSERT_TRUE(LocateFontLibrary(lib, built.data)) << offset;
        EXPECT_EQ(lib.standardLayout, standard) << offset;
        EXPECT_EQ(MarksStandardLayout(built.closingPair, built.closingPair + offset, 0x31), standard) << offset;
        EXPECT_FALSE(MarksStandardLayout(built.closingPair, built.closingPair + offset, 0x30)) << offset;
    }
}

TEST(LocateFontLibrary, MissingPartsMeanNotLocated) {
    FontLibrary lib;
    // No closing pair at all.
    auto built = BuildFontLibrary(Spec(false, FontSymbols::None));
    // Zeroing the closing pair removes the table's end marker.
    Patch(built.data, built.closingPair, {0, 0, 0, 0});
    EXPECT_FALSE(LocateFontLibrary(lib, built.data));
    // No U+4E00 at or before E - 100.
    built = BuildFontLibrary(Spec(false, FontSymbols::None));
    // The first code entry becomes 01 4E, so U+4E00 is nowhere before E.
    Patch(built.data, built.codeTableStart, {0x01, 0x4E});
    EXPECT_FALSE(LocateFontLibrary(lib, built.data));
    // Trimmed layout whose bytes E + 4 to E + 7 are all zero: no start table.
    FontLibrarySpec spec = Spec(false, FontSymbols::None);
    spec.startTableGap = 4;
    built = BuildFontLibrary(spec);
    EXPECT_FALSE(LocateFontLibrary(lib, built.data));
    EXPECT_EQ(lib, FontLibrary{});
    // A last end entry below symbolBase.
    built = BuildFontLibrary(Spec(false, FontSymbols::Diamond));
    ASSERT_TRUE(LocateFontLibrary(lib, built.data));
    const std::int64_t t = lib.endTable + 2 * lib.charCount;
    // 1 is below the diamond library's symbolBase, which the earlier test shows is above 0.
    Patch(built.data, t - 2, {0x01, 0x00});
    EXPECT_FALSE(LocateFontLibrary(lib, built.data));
}

// Every cut of the data leaves the locator inside it: ASan would report a read past the
// end, and a library whose parts do not all lie inside counts as not located.
TEST(LocateFontLibrary, TruncatedDataIsNeverReadPastItsEnd) {
    // freeRoom, tailBytes and the map are all zero, so every byte counts, and only the whole data
    // may locate. shrink_to_fit asks for capacity to equal size, so reads past the cut leave the
    // heap block.
    for (const auto& spec : {Spec(false, FontSymbols::None), Spec(false, FontSymbols::Quotes), Spec(true, FontSymbols::Diamond)}) {
        FontLibrarySpec s = spec;
        s.freeRoom = 0;
        s.tailBytes = 0;
        s.withMap = false;
        const auto built = BuildFontLibrary(s);
        for (std::size_t cut = static_cast<std::size_t>(built.closingPair); cut <= built.data.size(); ++cut) {
            std::vector<std::uint8_t> data(built.data.begin(), built.data.begin() + static_cast<std::ptrdiff_t>(cut));
            data.shrink_to_fit();
            FontLibrary lib;
            const bool located = LocateFontLibrary(lib, data);
            const bool whole = cut == built.data.size();
            EXPECT_EQ(located, whole) << "cut at " << cut;
            if (located) ExpectLocatedAsBuilt(lib, built, s);
        }
    }
}

TEST(LocateFontLibrary, GlyphCapacityCountsFreeRoomUpToWhatEndEntriesAddress) {
    struct Case {
        int room;
        int tail;
    };
    // End entries are 16-bit, so capacity is capped at 65535 - symbolBase. Room 70000 reaches that
    // cap, while smaller rooms give glyphDataLength + room.
    for (const Case c : {Case{0, 64}, Case{1, 64}, Case{5000, 64}, Case{70000, 64}, Case{300, 0}}) {
        FontLibrarySpec spec = Spec(false, FontSymbols::Diamond);
        spec.freeRoom = c.room;
        spec.tailBytes = c.tail;
        spec.withMap = false;
        const auto built = BuildFontLibrary(spec);
        FontLibrary lib;
        ASSERT_TRUE(LocateFontLibrary(lib, built.data));
        const std::int64_t expected =
            std::min<std::int64_t>(built.glyphDataLength + c.room, 65535 - built.symbolBase);
        EXPECT_EQ(lib.glyphCapacity, expected) << c.room;
    }
}

TEST(FindMapTable, OnlyAFirstMatchBeyond0x30000Counts) {
    // The image is 0x100 bytes past 0x30000 and all zero, so there is no match yet.
    std::vector<std::uint8_t> image(0x30100, 0);
    EXPECT_EQ(FindMapTable(image), -1);
    Patch(image, 0x30000, {0xA2, 0xB0, 0x00, 0x96});
    EXPECT_EQ(FindMapTable(image), 0x30000);  // exactly at 0x30000: the caller does not go on
    image[0x30000] = 0;
    Patch(image, 0x2FFFE, {0xA2, 0xB0, 0x11, 0x96});  // starts below
    EXPECT_EQ(FindMapTable(image), -1);
    Patch(image, 0x30001, {0xA2, 0xB0, 0x3F, 0x96});
    EXPECT_EQ(FindMapTable(image), 0x30001);
}

TEST(FontSummary, TextsAndJson) {
    FontLibrary lib;
    // A default record gives null JSON and empty texts.
    EXPECT_EQ(FontLibraryJson(lib), nullptr);
    EXPECT_EQ(FontSummaryTexts(lib).glyphDataLength, "");
    lib.standardLayout = true;
    lib.codeTableStart = 0x1A2B3;
    lib.charCount = 6763;
    lib.glyphDataStart = 0xABCDEF;
    lib.glyphDataLength = 6763 * 72;
    lib.mapTable = -1;
    const FontSummary standard = FontSummaryTexts(lib);
    // 6763 * 72 = 486936 = 0x76E18. Values print as 0x plus eight hex digits, and the standard
    // layout appends 标准 to the length.
    EXPECT_EQ(standard.glyphDataLength, "0x00076E18标准");
    EXPECT_EQ(standard.codeTableStart, "0x0001A2B3");
    EXPECT_EQ(standard.charCount, "6763");
    EXPECT_EQ(standard.glyphDataStart, "0x00ABCDEF");
    // In the standard layout startTable, endTable, glyphCapacity and symbolBase are null, while
    // mapTable -1 stays a number.
    EXPECT_EQ(JsonText(FontLibraryJson(lib)),
              "{\"standardLayout\":true,\"diamondBefore\":false,\"quotesBefore\":false,\"codeTableStart\":107187,"
              "\"charCount\":6763,\"glyphDataStart\":11259375,\"glyphDataLength\":486936,\"startTable\":null,"
              "\"endTable\":null,\"glyphCapacity\":null,\"mapTable\":-1,\"symbolBase\":null}");
    lib.standardLayout = false;
    lib.diamondBefore = true;
    lib.glyphDataLength = 0xFA;
    lib.startTable = 10;
    lib.endTable = 20;
    lib.glyphCapacity = 300;
    lib.mapTable = 5000;
    lib.symbolBase = 40;
    // A trimmed length carries no suffix.
    EXPECT_EQ(FontSummaryTexts(lib).glyphDataLength, "0x000000FA");
    EXPECT_EQ(JsonText(FontLibraryJson(lib)),
              "{\"standardLayout\":false,\"diamondBefore\":true,\"quotesBefore\":false,\"codeTableStart\":107187,"
              "\"charCount\":6763,\"glyphDataStart\":11259375,\"glyphDataLength\":250,\"startTable\":10,"
              "\"endTable\":20,\"glyphCapacity\":300,\"mapTable\":5000,\"symbolBase\":40}");
}

}  // namespace
}  // namespace zelmor
