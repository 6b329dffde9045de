/*
 * Exercises ImportTextToFontLibrary. It reads a UTF-16 character list file, checks it against a
 * located FontLibrary record, draws glyphs, and rewrites the code table, map records, start and
 * end tables and glyph area in place. Fixtures build a library and Locate finds its record. Each
 * test keeps a copy of the data: refusals must leave it byte for byte, and successful imports are
 * read back with LibraryGlyphs and compared with what RenderGlyphs draws. The final tests cover
 * keeping stored glyphs for held characters, in both layouts.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "common/cp936.h"
#include "fixtures/character_list_files.h"
#include "fixtures/font_library_builder.h"
#include "fixtures/image_builder.h"
#include "fixtures/temp_dir.h"
#include "font/font_library.h"
#include "font/glyph.h"
#include "font/text_import.h"
#include "image/module_io.h"
#include "image/module_table.h"

namespace zelmor {
namespace {

using fixtures::FirstLevelHanzi;
using fixtures::Utf16ListFile;

// Fixture bytes and glyphs together with the record that LocateFontLibrary found in those bytes.
struct Library {
    fixtures::BuiltFontLibrary built;
    FontLibrary record;
};

// Builds the library, appends filler and locates it. A failed locate is recorded as a failure, but
// the empty record is still returned.
Library Locate(fixtures::FontLibrarySpec spec) {
    Library lib{fixtures::BuildFontLibrary(spec), {}};
    lib.built.data.insert(lib.built.data.end(), 4 * 400, 0x55);  // room behind the map for its records
    EXPECT_TRUE(LocateFontLibrary(lib.record, lib.built.data));
    return lib;
}

// Reads a little-endian 16-bit value at a byte offset with operator[], so at + 1 must lie inside
// d.
std::uint16_t Le16(const std::vector<std::uint8_t>& d, std::int64_t at) {
    return static_cast<std::uint16_t>(d[static_cast<std::size_t>(at)] | d[static_cast<std::size_t>(at) + 1] << 8);
}

TEST(TextImport, MapRecords) {
    const std::vector<std::uint16_t> codes = {0xB0A2};
    const std::vector<std::uint16_t> points = {0x963F};
    // Each map record is four bytes, GB code then code point, each little-endian: B0A2 gives A2 B0
    // and 963F gives 3F 96.
    EXPECT_EQ(BuildMapRecords(codes, points), (std::vector<std::uint8_t>{0xA2, 0xB0, 0x3F, 0x96}));
}

// 一 (D2BB) then 啊 (B0A1): the map sorted by code, the code table and glyphs in list order,
// end entries shifted by the diamond's bytes, the rest of every table kept.
TEST(TextImport, TrimmedLibraryWithTheDiamond) {
    fixtures::FontLibrarySpec spec;
    spec.symbols = fixtures::FontSymbols::Diamond;
    Library lib = Locate(spec);
    const FontLibrary& r = lib.record;
    ASSERT_GT(r.symbolBase, 0);
    const std::vector<std::uint8_t> before = lib.built.data;
    RasterSettings s;
    // The list gives U+4E00 first, then U+554A.
    const auto result = ImportTextToFontLibrary(lib.built.data, r, Utf16ListFile(u"\u4E00\u554A"), s);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->characters, 2);
    EXPECT_TRUE(result->mapWritten);
    EXPECT_FALSE(result->glyphDataCut);
    const auto& d = lib.built.data;

    EXPECT_EQ(Le16(d, r.codeTableStart), 0x4E00);
    EXPECT_EQ(Le16(d, r.codeTableStart + 2), 0x554A);
    // Entries from the third onward, up to charCount, keep their earlier bytes.
    EXPECT_TRUE(std::equal(d.begin() + r.codeTableStart + 4, d.begin() + r.codeTableStart + 2 * r.charCount,
                           before.begin() + r.codeTableStart + 4));
    const std::vector<std::uint8_t> map(d.begin() + r.mapTable, d.begin() + r.mapTable + 8);
    // Eight bytes are two records, and the record with the lower GB code comes first even though
    // the list gives it second.
    EXPECT_EQ(map, (std::vector<std::uint8_t>{0xA1, 0xB0, 0x4A, 0x55, 0xBB, 0xD2, 0x00, 0x4E}));

    const auto drawn = RenderGlyphs(s, Utf8ToCp936("一啊"));
    ASSERT_TRUE(drawn);
    // TrimGlyphs supplies the expected start bytes, end offsets and packed data for the two drawn
    // glyphs.
    const auto trimmed = TrimGlyphs(drawn->glyphs);
    ASSERT_TRUE(trimmed);
    // Each written end entry is TrimGlyphs' end plus symbolBase. The third end entry and the third
    // start byte lie beyond the two-character list and stay as they were.
    EXPECT_EQ(Le16(d, r.endTable), trimmed->ends[0] + r.symbolBase);
    EXPECT_EQ(Le16(d, r.endTable + 2), trimmed->ends[1] + r.symbolBase);
    EXPECT_EQ(Le16(d, r.endTable + 4), Le16(before, r.endTable + 4));  // third entry kept
    EXPECT_EQ(d[static_cast<std::size_t>(r.startTable)], trimmed->starts[0]);
    EXPECT_EQ(d[static_cast<std::size_t>(r.startTable + 2)], before[static_cast<std::size_t>(r.startTable + 2)]);
    // The glyph area: the new trimmed bytes, then 0xFF up to glyphCapacity.
    const auto area = d.begin() + r.glyphDataStart;
    EXPECT_TRUE(std::equal(trimmed->data.begin(), trimmed->data.end(), area));
    EXPECT_TRUE(std::all_of(area + static_cast<std::ptrdiff_t>(trimmed->total), area + r.glyphCapacity,
                            [](std::uint8_t b) { return b == 0xFF; }));
    // The glyphs expand back to what the rasterizer drew.
    const auto glyphs = LibraryGlyphs(r, d);
    ASSERT_TRUE(glyphs);
    EXPECT_TRUE(std::equal(drawn->glyphs.begin(), drawn->glyphs.end(), glyphs->begin()));
    // Nothing before the code table or behind the written map changed.
    EXPECT_TRUE(std::equal(d.begin(), d.begin() + r.codeTableStart, before.begin()));
    EXPECT_TRUE(std::equal(d.begin() + r.mapTable + 8, d.end(), before.begin() + r.mapTable + 8));
}

TEST(TextImport, RefusalsLeaveTheDataAsItWas) {
    Library lib = Locate({});
    const FontLibrary& r = lib.record;
    // charCount + 1 first-level hanzi, one more than the library holds.
    const std::u16string all = FirstLevelHanzi(static_cast<std::size_t>(r.charCount) + 1);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        std::string message;  // empty: only the message's start is checked below
    };
    std::vector<std::uint8_t> noMark = Utf16ListFile(u"\u554A");
    // The first two bytes become FE FF, so the file no longer starts with the mark the import
    // accepts.
    noMark[0] = 0xFE;
    noMark[1] = 0xFF;
    // Messages name the 1-based position and code point of the first bad character. A repeat is
    // reported at its later occurrence, for example U+4E00 at position 3.
    const std::vector<Case> cases = {
        {"no mark", noMark, kNotUnicodeListMessage},
        {"not starting with U+4E00", Utf16ListFile(u"\u554A\u4E00"), kListStartMessage},
        {"U+4E00 twice", Utf16ListFile(u"\u4E00\u554A\u4E00"), "字表第 3 个字 U+4E00 \"一\" 重复,请删除"},
        {"one too many", Utf16ListFile(all), "文字数量多于原来文字数量,请删除1个字"},
        {"empty", Utf16ListFile(u""), kEmptyListMessage},
        {"ASCII", Utf16ListFile(u"\u4E00A"), "字表第 2 个字 U+0041 \"A\" 不是 GB2312 双字节字符,请删除"},
        {"line break", Utf16ListFile(u"\u4E00\r\n"), "字表第 2 个字 U+000D 不是 GB2312 双字节字符,请删除"},
        {"GBK only", Utf16ListFile(u"\u4E00\u4E02"), "字表第 2 个字 U+4E02 \"丂\" 不是 GB2312 双字节字符,请删除"},
        {"repeated", Utf16ListFile(u"\u4E00\u554A\u554A"), "字表第 3 个字 U+554A \"啊\" 重复,请删除"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> data = lib.built.data;
        const auto result = ImportTextToFontLibrary(data, r, c.file, RasterSettings{});
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(result.error().message, c.message) << c.what;
        // Every refusal leaves the data unchanged.
        EXPECT_EQ(data, lib.built.data) << c.what;
    }
    // Exactly charCount characters are taken.
    std::vector<std::uint8_t> data = lib.built.data;
    // A list of exactly charCount characters succeeds; the cut callback answers true, so an
    // overflow of capacity cannot refuse it.
    const auto whole = ImportTextToFontLibrary(data, r, Utf16ListFile(all.substr(0, static_cast<std::size_t>(r.charCount))),
                                               RasterSettings{}, {}, [](const GlyphCut&) { return true; });
    EXPECT_TRUE(whole) << whole.error().message;
    // A library under 40 characters is left alone.
    FontLibrary small = r;
    // 39 characters is under 40, so both CanImportText and the import refuse.
    small.charCount = 39;
    EXPECT_FALSE(CanImportText(small));
    EXPECT_FALSE(ImportTextToFontLibrary(data, small, Utf16ListFile(u"\u554A"), RasterSettings{}));
}

TEST(TextImport, MoreThan5000CharactersAreRefused) {
    fixtures::FontLibrarySpec spec;
    // 5100 hanzi make the library large enough, so the 5001-character list (10002 bytes, over the
    // 10000-byte limit) is refused for its length.
    spec.hanziBeforePair = 5100;
    spec.freeRoom = 10;
    Library lib = Locate(spec);
    std::vector<std::uint8_t> data = lib.built.data;
    const auto result = ImportTextToFontLibrary(data, lib.record, Utf16ListFile(FirstLevelHanzi(5001)), RasterSettings{});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, kTextTooLongMessage);
    EXPECT_EQ(data, lib.built.data);
}

TEST(TextImport, GlyphDataCutAtCapacityAndNoMap) {
    fixtures::FontLibrarySpec spec;
    spec.withMap = false;
    spec.freeRoom = 0;
    Library lib = Locate(spec);
    FontLibrary r = lib.record;
    // With withMap false, the locator reports no map as -1.
    ASSERT_EQ(r.mapTable, -1);
    r.glyphCapacity = 50;  // smaller than the new glyphs
    const std::vector<std::uint8_t> before = lib.built.data;
    // Refused unless the caller allows the cut; nothing is written then.
    GlyphCut asked;
    // The cut callback receives a GlyphCut describing the overflow; answering false refuses with
    // DoesNotFit and writes nothing.
    const auto refused = ImportTextToFontLibrary(lib.built.data, r, Utf16ListFile(u"\u4E00\u554A\u6D77"), RasterSettings{}, {},
                                                 [&](const GlyphCut& cut) {
                                                     asked = cut;
                                                     return false;
                                                 });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::DoesNotFit);
    EXPECT_NE(refused.error().message.find("要导入 3 个字"), std::string::npos) << refused.error().message;
    EXPECT_EQ(lib.built.data, before);
    // asked counts the list's characters, fit is fewer than that, and affected names 海 (U+6D77),
    // the last character.
    EXPECT_EQ(asked.asked, 3);
    EXPECT_LT(asked.fit, 3);
    EXPECT_NE(asked.affected.find("U+6D77"), std::string::npos);
    // The same import with the cut allowed succeeds; it writes no map because there is none.
    const auto result = ImportTextToFontLibrary(lib.built.data, r, Utf16ListFile(u"\u4E00\u554A\u6D77"), RasterSettings{}, {},
                                                [](const GlyphCut&) { return true; });
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_TRUE(result->glyphDataCut);
    EXPECT_FALSE(result->mapWritten);
    EXPECT_GT(result->trimmedBytes, 50u);
    // The end entries still count the whole data; the bytes behind the capacity are kept.
    EXPECT_EQ(Le16(lib.built.data, r.endTable + 4), result->trimmedBytes);
    const auto behind = static_cast<std::size_t>(r.glyphDataStart + 50);
    EXPECT_TRUE(std::equal(lib.built.data.begin() + static_cast<std::ptrdiff_t>(behind), lib.built.data.end(),
                           before.begin() + static_cast<std::ptrdiff_t>(behind)));
}

TEST(TextImport, StandardLayoutGetsWholeGlyphs) {
    fixtures::FontLibrarySpec spec;
    spec.standard = true;
    Library lib = Locate(spec);
    const FontLibrary& r = lib.record;
    // A standard layout stores every glyph as its full 72 bytes at glyphDataStart + 72 x index,
    // with no trimming.
    ASSERT_TRUE(r.standardLayout);
    const auto before = lib.built.data;
    const auto result = ImportTextToFontLibrary(lib.built.data, r, Utf16ListFile(u"\u4E00\u6D0B"), RasterSettings{});
    ASSERT_TRUE(result) << result.error().message;
    const auto drawn = RenderGlyphs(RasterSettings{}, Utf8ToCp936("一洋"));
    ASSERT_TRUE(drawn);
    const auto at = lib.built.data.begin() + r.glyphDataStart;
    EXPECT_TRUE(std::equal(drawn->glyphs.begin(), drawn->glyphs.end(), at));
    // Glyphs behind the two imported ones, from byte 144 to 72 x charCount, are untouched.
    EXPECT_TRUE(std::equal(at + 144, at + 72 * r.charCount, before.begin() + r.glyphDataStart + 144));
}

// Import into an image, save it (every CRC fixed), open it again: the same summary, the
// imported characters and glyphs.
TEST(TextImport, ImportSaveReopenRoundTrip) {
    fixtures::FontLibrarySpec spec;
    spec.symbols = fixtures::FontSymbols::Diamond;
    spec.hanziBeforePair = 300;
    spec.freeRoom = 4000;
    auto built = fixtures::BuildFontLibrary(spec);
    // The same filler Locate appends, leaving room behind the map for its records.
    built.data.insert(built.data.end(), 4 * 400, 0x55);
    std::vector<std::uint8_t> image = ImageWithMainCode(built.data);
    ModuleTable table;
    ASSERT_TRUE(WalkModuleChain(image, table));
    // AnalyseFontLibrary finds the library inside the image through the walked module table.
    const FontLibrary opened = AnalyseFontLibrary(image, table);
    ASSERT_TRUE(opened.located());

    // 一 first, 阿 (B0A2, the lowest code: the map's first record stays where the map
    // pattern finds it), the rest not in code order.
    const std::u16string list = u"\u4E00\u6D77\u963F\u6D0B";
    const ByteView mainCode = MainCodeData(image, table);
    // Offset of main code data in the image, so that the import writes through a subspan into the
    // image bytes themselves.
    const auto offset = static_cast<std::size_t>(mainCode.data() - image.data());
    const auto result = ImportTextToFontLibrary(MutableByteView(image).subspan(offset, mainCode.size()), opened,
                                                Utf16ListFile(list), RasterSettings{});
    ASSERT_TRUE(result) << result.error().message;
    testing::TempDir dir;
    ASSERT_TRUE(SaveImage(table, image, dir / "saved.bin"));

    const auto saved = testing::ReadFileBytes(dir / "saved.bin");
    ModuleTable again;
    ASSERT_TRUE(WalkModuleChain(saved, again));
    // After saving, no module may report a bad CRC.
    for (int i = 0; i < again.count; ++i) EXPECT_FALSE(again.modules[static_cast<std::size_t>(i)].crcBad) << i;
    const FontLibrary reopened = AnalyseFontLibrary(saved, again);
    ASSERT_TRUE(reopened.located());
    const auto a = FontSummaryTexts(opened);
    const auto b = FontSummaryTexts(reopened);
    EXPECT_EQ(a.glyphDataLength, b.glyphDataLength);
    EXPECT_EQ(a.glyphDataStart, b.glyphDataStart);
    EXPECT_EQ(a.charCount, b.charCount);
    EXPECT_EQ(a.codeTableStart, b.codeTableStart);
    const ByteView code = MainCodeData(saved, again);
    // The code table holds the list's code points in list order, each little-endian.
    for (std::size_t k = 0; k < list.size(); ++k)
        EXPECT_EQ(code[static_cast<std::size_t>(reopened.codeTableStart) + 2 * k] |
                      code[static_cast<std::size_t>(reopened.codeTableStart) + 2 * k + 1] << 8,
                  list[k]);
    const auto glyphs = LibraryGlyphs(reopened, code);
    ASSERT_TRUE(glyphs);
    const auto drawn = RenderGlyphs(RasterSettings{}, Utf16ToCp936(list));
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(std::equal(drawn->glyphs.begin(), drawn->glyphs.end(), glyphs->begin()));
}

// The text import that keeps the glyphs the library already holds: every held list
// character keeps its stored glyph bit for bit (start byte and trimmed bytes, or all 72
// bytes), wherever the list puts it; only the new characters are drawn.
Library LocateWithRoom(bool standard, fixtures::FontSymbols symbols) {
    fixtures::FontLibrarySpec spec;
    spec.standard = standard;
    spec.symbols = symbols;
    spec.freeRoom = 4000;  // room for the drawn glyphs
    return Locate(spec);
}

// The builder's code table holds U+4E00 + k at index k. The list reorders held characters
// and puts two new ones (啊 and 阿) between them.
const std::u16string kList = u"一三丁啊七上阿万";
// For each list position, the builder index of the held character (U+4E00 + index: 三 is 9, 丁 1, 七
// 3, 上 10, 万 7), or -1 for the two new ones.
constexpr int kHeldIndex[] = {0, 9, 1, -1, 3, 10, -1, 7};

// The stored form of glyph `index` before the import: start byte and trimmed bytes.
struct Stored {
    // Stays 0 in the standard layout, which has no start byte.
    std::uint8_t start = 0;
    std::vector<std::uint8_t> bytes;
};
// Standard layout: 72 bytes at glyphDataStart + 72 x index. Trimmed layout: the start byte, plus
// the bytes between the previous end (symbolBase for index 0) and this end, moved back by
// symbolBase. Example: previous end 100, end 130, symbolBase 6 gives 30 bytes from glyphDataStart
// + 94.
Stored StoredBefore(const Library& lib, int index) {
    const FontLibrary& r = lib.record;
    const auto& d = lib.built.data;
    if (r.standardLayout) {
        const auto at = d.begin() + r.glyphDataStart + 72 * index;
        return {0, std::vector<std::uint8_t>(at, at + 72)};
    }
    const int previous = index == 0 ? r.symbolBase : Le16(d, r.endTable + 2 * (index - 1));
    const int end = Le16(d, r.endTable + 2 * index);
    const auto at = d.begin() + r.glyphDataStart + previous - r.symbolBase;
    return {d[static_cast<std::size_t>(r.startTable + index)], std::vector<std::uint8_t>(at, at + end - previous)};
}

// Reads list position k from the imported data, using the record from before the import.
Stored StoredAfter(const Library& lib, const std::vector<std::uint8_t>& d, int k) {
    Library after{lib.built, lib.record};
    after.built.data = d;
    return StoredBefore(after, k);
}

TEST(KeepGlyphs, HeldGlyphsKeptBitForBitThroughAReorderedListInBothLayouts) {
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
        const Library lib = LocateWithRoom(c.standard, c.symbols);
        std::vector<std::uint8_t> data = lib.built.data;
        // The final true keeps the stored glyphs of held characters. The two empty arguments leave
        // the callbacks and the cut handler at their defaults.
        const auto result = ImportTextToFontLibrary(data, lib.record, Utf16ListFile(kList), RasterSettings{}, {}, {}, true);
        ASSERT_TRUE(result) << result.error().message;
        // Six held characters are kept and only 啊 and 阿 are drawn, so the render covers two
        // glyphs.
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
            const auto whole = glyphs->begin() + 72 * k;
            // New characters take the drawn glyphs in the order they appear in the list.
            if (kHeldIndex[k] < 0) {
                const auto expected = drawnNew->glyphs.begin() + 72 * nextNew++;
                EXPECT_TRUE(std::equal(expected, expected + 72, whole));
                continue;
            }
            const Stored before = StoredBefore(lib, kHeldIndex[k]);
            // A held character's start byte and trimmed bytes at its new list position match those
            // at its old builder index.
            const Stored after = StoredAfter(lib, data, k);
            EXPECT_EQ(after.start, before.start);
            EXPECT_EQ(after.bytes, before.bytes);
            // Expanded, the kept glyph equals the builder's original glyph for that index.
            const auto& built = lib.built.glyphs[static_cast<std::size_t>(kHeldIndex[k])];
            EXPECT_TRUE(std::equal(built.begin(), built.end(), whole));
        }
    }
}

TEST(KeepGlyphs, WithoutTheFlagEveryGlyphIsDrawn) {
    const Library lib = LocateWithRoom(false, fixtures::FontSymbols::None);
    std::vector<std::uint8_t> data = lib.built.data;
    const auto result = ImportTextToFontLibrary(data, lib.record, Utf16ListFile(kList), RasterSettings{});
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->kept, 0);
    // Without the flag all eight characters are drawn, and the result matches rendering the whole
    // list.
    EXPECT_EQ(result->drawn, 8);
    const auto drawn = RenderGlyphs(RasterSettings{}, Utf16ToCp936(kList));
    const auto glyphs = LibraryGlyphs(lib.record, data);
    ASSERT_TRUE(drawn && glyphs);
    EXPECT_TRUE(std::equal(drawn->glyphs.begin(), drawn->glyphs.end(), glyphs->begin()));
}

TEST(KeepGlyphs, AllHeldDrawsNothingAndADamagedGlyphIsDrawnAndNamed) {
    const Library lib = LocateWithRoom(false, fixtures::FontSymbols::None);
    std::vector<std::uint8_t> data = lib.built.data;
    // All three characters are held, so nothing is rendered.
    const auto all = ImportTextToFontLibrary(data, lib.record, Utf16ListFile(u"一三丁"), RasterSettings{}, {}, {}, true);
    ASSERT_TRUE(all) << all.error().message;
    EXPECT_EQ(all->kept, 3);
    EXPECT_EQ(all->drawn, 0);
    EXPECT_EQ(all->render.glyphCount, 0);

    // 三's start byte would put its trimmed bytes past the glyph's 72.
    data = lib.built.data;
    // Index 9 of the start table is the entry for 三.
    data[static_cast<std::size_t>(lib.record.startTable + 9)] = 71;
    const auto damaged = ImportTextToFontLibrary(data, lib.record, Utf16ListFile(u"一三丁"), RasterSettings{}, {}, {}, true);
    ASSERT_TRUE(damaged) << damaged.error().message;
    EXPECT_EQ(damaged->kept, 2);
    EXPECT_EQ(damaged->drawn, 1);
    // The unreadable glyph is named by code point and character, and it is drawn instead of kept.
    EXPECT_EQ(damaged->unreadable, "U+4E09 \"三\"");
    const auto drawn = RenderGlyphs(RasterSettings{}, Utf8ToCp936("三"));
    const auto glyphs = LibraryGlyphs(lib.record, data);
    ASSERT_TRUE(drawn && glyphs);
    // Offset 72 is list position 1, where 三 sits with its freshly drawn glyph.
    EXPECT_TRUE(std::equal(drawn->glyphs.begin(), drawn->glyphs.end(), glyphs->begin() + 72));
}

}  // namespace
}  // namespace zelmor
