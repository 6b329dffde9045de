// The text import that keeps the glyphs the library already holds: every held list
// character keeps its stored glyph bit for bit (start byte and trimmed bytes, or all 72
// bytes), wherever the list puts it; only the new characters are drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp936.h"
#include "fixtures/character_list_files.h"
#include "fixtures/font_library_builder.h"
#include "font/glyph.h"
#include "font/text_import.h"

namespace zelmor {
namespace {

using fixtures::Utf16ListFile;

// Library pairs the builder's output with the record the locator filled in from those same bytes.
// Tests import into a copy of built.data, so the untouched bytes stay available as the "before"
// side.
struct Library {
    fixtures::BuiltFontLibrary built;
    FontLibrary record;
};

// The 4 * 400 filler bytes are appended before locating, so the record is found in the padded
// data. EXPECT rather than ASSERT lets a failed locate still return, and the later checks then
// fail on the empty record.
Library Locate(bool standard, fixtures::FontSymbols symbols) {
    fixtures::FontLibrarySpec spec;
    spec.standard = standard;
    spec.symbols = symbols;
    spec.freeRoom = 4000;  // room for the drawn glyphs
    Library lib{fixtures::BuildFontLibrary(spec), {}};
    lib.built.data.insert(lib.built.data.end(), 4 * 400, 0x55);  // room behind the map for its records
    EXPECT_TRUE(LocateFontLibrary(lib.record, lib.built.data));
    return lib;
}

// Reads a little-endian 16-bit value: bytes 0x34 0x12 give 0x1234. There is no bounds check, so at
// + 1 must lie inside d.
std::uint16_t Le16(const std::vector<std::uint8_t>& d, std::int64_t at) {
    return static_cast<std::uint16_t>(d[static_cast<std::size_t>(at)] | d[static_cast<std::size_t>(at) + 1] << 8);
}

// The builder's code table holds U+4E00 + k at index k. The list reorders held characters
// and puts two new ones (啊 and 阿) between them.
const std::u16string kList = u"一三丁啊七上阿万";
// Maps list position k to the code-table index of that character, or -1 for a new one. With U+4E00
// + k at index k: 三 is U+4E09 and gives 9, 上 is U+4E0A and gives 10, 万 is U+4E07 and gives 7.
constexpr int kHeldIndex[] = {0, 9, 1, -1, 3, 10, -1, 7};

// The stored form of glyph `index` before the import: start byte and trimmed bytes.
struct Stored {
    std::uint8_t start = 0;
    std::vector<std::uint8_t> bytes;
};
// In the standard layout a glyph is a fixed 72-byte slot with start 0. In the trimmed layout glyph
// index spans from the previous end entry to its own, taken relative to symbolBase. For example,
// with symbolBase 0 and ends 40, 70, glyph 1 is the 30 bytes at glyphDataStart + 40.
Stored StoredBefore(const Library& lib, int index) {
    const FontLibrary& r = lib.record;
    const auto& d = lib.built.data;
    if (r.standardLayout) {
        const auto at = d.begin() + r.glyphDataStart + 72 * index;
        return {0, std::vector<std::uint8_t>(at, at + 72)};
    }
    // Index 0 has no earlier end entry, so its bytes begin at symbolBase.
    const int previous = index == 0 ? r.symbolBase : Le16(d, r.endTable + 2 * (index - 1));
    const int end = Le16(d, r.endTable + 2 * index);
    const auto at = d.begin() + r.glyphDataStart + previous - r.symbolBase;
    return {d[static_cast<std::size_t>(r.startTable + index)], std::vector<std::uint8_t>(at, at + end - previous)};
}

// Reads the imported bytes through the original record's table positions. After the import, index
// k is the list position, because the test expects glyphs in list order.
Stored StoredAfter(const Library& lib, const std::vector<std::uint8_t>& d, int k) {
    Library after{lib.built, lib.record};
    after.built.data = d;
    return StoredBefore(after, k);
}

TEST(KeepGlyphs, HeldGlyphsKeptBitForBitThroughAReorderedListInBothLayouts) {
    // The two new characters are drawn alone, in list order, as the reference. nextNew walks
    // through them as each -1 entry of kHeldIndex appears.
    const auto drawnNew = RenderGlyphs(RasterSettings{}, Utf8ToCp936("啊阿"));
    ASSERT_TRUE(drawnNew) << drawnNew.error().message;
    struct Case {
        const char* what;
        bool standard;
        fixtures::FontSymbols symbols;
    };
    for (const Case& c : {Case{"trimmed", false, fixtures::FontSymbols::None},
                          Case{"trimmed, diamond", false, fixtures::FontSymbols::Diamond},
                          Case{"trimmed, quotes", false, fixtures::FontSymbols::Quotes},
                          Case{"standard", true, fixtures::FontSymbols::None}}) {
        SCOPED_TRACE(c.what);
        const Library lib = Locate(c.standard, c.symbols);
        std::vector<std::uint8_t> data = lib.built.data;
        // The trailing true asks to keep held glyphs. The two {} arguments stay default, and the
        // test without the flag omits all three.
        const auto result = ImportTextToFontLibrary(data, lib.record, Utf16ListFile(kList), RasterSettings{}, {}, {}, true);
        ASSERT_TRUE(result) << result.error().message;
        // Six held plus two new make the eight list characters. render.glyphCount counts only the
        // ones drawn.
        EXPECT_EQ(result->kept, 6);
        EXPECT_EQ(result->drawn, 2);
        EXPECT_EQ(result->render.glyphCount, 2);
        EXPECT_TRUE(result->unreadable.empty());
        EXPECT_EQ(KeptGlyphsText(*result), "保留 6 个原有字形, 新画 2 个字形");
        const auto glyphs = LibraryGlyphs(lib.record, data);
        ASSERT_TRUE(glyphs);
        int nextNew = 0;
        for (int k = 0; k < static_cast<int>(kList.size()); ++k) {
            SCOPED_TRACE(k);
            // LibraryGlyphs yields whole 72-byte glyphs in list order, so glyph k starts at 72 *
            // k.
            const auto whole = glyphs->begin() + 72 * k;
            if (kHeldIndex[k] < 0) {
                const auto expected = drawnNew->glyphs.begin() + 72 * nextNew++;
                EXPECT_TRUE(std::equal(expected, expected + 72, whole));
                continue;
            }
            const Stored before = StoredBefore(lib, kHeldIndex[k]);
            const Stored after = StoredAfter(lib, data, k);
            EXPECT_EQ(after.start, before.start);
            EXPECT_EQ(after.bytes, before.bytes);
            // Besides the stored form, the expanded glyph must equal the builder's original glyph
            // for that code-table index.
            const auto& built = lib.built.glyphs[static_cast<std::size_t>(kHeldIndex[k])];
            EXPECT_TRUE(std::equal(built.begin(), built.end(), whole));
        }
    }
}

TEST(KeepGlyphs, WithoutTheFlagEveryGlyphIsDrawn) {
    const Library lib = Locate(false, fixtures::FontSymbols::None);
    std::vector<std::uint8_t> data = lib.built.data;
    const auto result = ImportTextToFontLibrary(data, lib.record, Utf16ListFile(kList), RasterSettings{});
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->kept, 0);
    EXPECT_EQ(result->drawn, 8);
    // The whole list is drawn in one call, and it must equal the library's glyphs byte for byte
    // from the start.
    const auto drawn = RenderGlyphs(RasterSettings{}, Utf16ToCp936(kList));
    const auto glyphs = LibraryGlyphs(lib.record, data);
    ASSERT_TRUE(drawn && glyphs);
    EXPECT_TRUE(std::equal(drawn->glyphs.begin(), drawn->glyphs.end(), glyphs->begin()));
}

TEST(KeepGlyphs, AllHeldDrawsNothingAndADamagedGlyphIsDrawnAndNamed) {
    const Library lib = Locate(false, fixtures::FontSymbols::None);
    std::vector<std::uint8_t> data = lib.built.data;
    const auto all = ImportTextToFontLibrary(data, lib.record, Utf16ListFile(u"一三丁"), RasterSettings{}, {}, {}, true);
    ASSERT_TRUE(all) << all.error().message;
    EXPECT_EQ(all->kept, 3);
    EXPECT_EQ(all->drawn, 0);
    EXPECT_EQ(all->render.glyphCount, 0);

    // 三's start byte would put its trimmed bytes past the glyph's 72.
    data = lib.built.data;
    // startTable + 9 is 三's start byte, since U+4E09 sits at index 9. The import must refuse to
    // read it, draw it anew, and name it in the form U+XXXX "c".
    data[static_cast<std::size_t>(lib.record.startTable + 9)] = 71;
    const auto damaged = ImportTextToFontLibrary(data, lib.record, Utf16ListFile(u"一三丁"), RasterSettings{}, {}, {}, true);
    ASSERT_TRUE(damaged) << damaged.error().message;
    EXPECT_EQ(damaged->kept, 2);
    EXPECT_EQ(damaged->drawn, 1);
    EXPECT_EQ(damaged->unreadable, "U+4E09 \"三\"");
    const auto drawn = RenderGlyphs(RasterSettings{}, Utf8ToCp936("三"));
    const auto glyphs = LibraryGlyphs(lib.record, data);
    ASSERT_TRUE(drawn && glyphs);
    // 三 is list position 1, so its glyph begins 72 bytes into the library's glyphs.
    EXPECT_TRUE(std::equal(drawn->glyphs.begin(), drawn->glyphs.end(), glyphs->begin() + 72));
}

}  // namespace
}  // namespace zelmor
