// The small rules of the checked edits, each on its own: the records of the imports follow
// their modules, the font library's kept place holds exactly while the locator finds the
// library as the import left it, and the packed-stream rule.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "edit/import_records.h"
#include "edit/kept_font_place.h"
#include "edit/packed_stream_rule.h"
#include "fixtures/image_builder.h"

namespace zelmor {
namespace {

ImportedData Record(std::int32_t start, std::uint8_t fill) {
    return {start, std::make_shared<const std::vector<std::uint8_t>>(4, fill)};
}

ModuleTable TableAt(std::initializer_list<std::int32_t> starts) {
    ModuleTable table;
    for (const std::int32_t start : starts) table.modules[static_cast<std::size_t>(table.count++)].start = start;
    return table;
}

TEST(ImportRecords, ARecordIsReplacedByItsModulesNextImportAndMovesWithIt) {
    std::vector<ImportedData> imports;
    RecordModuleImport(imports, Record(0x400, 1));
    RecordModuleImport(imports, Record(0x800, 2));
    RecordModuleImport(imports, Record(0x400, 3));  // the same module again
    ASSERT_EQ(imports, (std::vector<ImportedData>{Record(0x800, 2), Record(0x400, 3)}));

    // Module 1 moved 0x100 earlier, module 2 stayed; a record of no listed module stays as it is.
    imports.push_back(Record(0x900, 4));
    FollowModuleMoves(imports, TableAt({0, 0x400, 0x800}), TableAt({0, 0x300, 0x800}));
    EXPECT_EQ(imports, (std::vector<ImportedData>{Record(0x800, 2), Record(0x300, 3), Record(0x900, 4)}));
    // Two records moved in one go, each by its own module: no record moves twice.
    FollowModuleMoves(imports, TableAt({0, 0x300, 0x800}), TableAt({0, 0x800, 0xA00}));
    EXPECT_EQ(imports, (std::vector<ImportedData>{Record(0xA00, 2), Record(0x800, 3), Record(0x900, 4)}));
}

TEST(KeptFontPlace, ThePlaceHoldsExactlyWhileTheLocatorFindsWhatTheImportLeft) {
    FontLibrary place;
    place.codeTableStart = 0x2000;
    place.charCount = 100;
    place.glyphDataStart = 0x3000;
    place.glyphCapacity = 7000;
    place.glyphDataLength = 6000;
    FontLibrary found = place;
    found.glyphCapacity = 5000;  // after a cut the locator sees less room
    found.glyphDataLength = 5000;

    std::optional<KeptFontPlace> kept = KeptFontPlace{place, found};
    FontLibrary font = FontAfterWalk(kept, found);
    EXPECT_EQ(font.glyphCapacity, 7000);
    EXPECT_EQ(font.glyphDataLength, 5000);
    EXPECT_TRUE(kept);

    FontLibrary moved = found;
    moved.glyphDataStart += 2;
    font = FontAfterWalk(kept, moved);
    EXPECT_EQ(font, moved);
    EXPECT_FALSE(kept);
    EXPECT_EQ(FontAfterWalk(kept, found), found);  // gone for good

    struct Case {
        const char* what;
        void (*change)(FontLibrary&);
        bool capacityMayDiffer;
        bool same;
    };
    const Case cases[] = {
        {"only the glyph data length", [](FontLibrary& f) { f.glyphDataLength += 9; }, false, true},
        {"the capacity without a cut", [](FontLibrary& f) { f.glyphCapacity -= 9; }, false, false},
        {"the capacity after a cut", [](FontLibrary& f) { f.glyphCapacity -= 9; }, true, true},
        {"the code table", [](FontLibrary& f) { f.codeTableStart += 2; }, true, false},
        {"the map", [](FontLibrary& f) { f.mapTable = 0x9000; }, true, false},
    };
    for (const Case& c : cases) {
        FontLibrary other = place;
        c.change(other);
        EXPECT_EQ(SameFontPlace(place, other, c.capacityMayDiffer), c.same) << c.what;
    }
}

TEST(PackedStreamRule, OnlyAnImportMayLeaveItsModulesStreamBroken) {
    // Module 2 ("packed") holds a stream broken in the middle, module 3 ("zipped") a whole one.
    const auto damaged = ImageWithBrokenPackedModule({{{0x01, 0, 0, 0}, "bootloader", PatternBytes(300, 1), 0x400}});
    ModuleTable table;
    WalkModuleChain(damaged, table);
    ASSERT_EQ(ModuleNameText(table.modules[2]), "packed");
    ASSERT_EQ(ModuleNameText(table.modules[3]), "zipped");
    auto broken = damaged;
    const std::size_t zipped = static_cast<std::size_t>(table.modules[3].start);
    for (std::size_t k = zipped + 200; k < zipped + 260; ++k) broken[k] ^= 0x5A;
    struct Case {
        const char* what;
        EditKind kind;
        int module;
        const std::vector<std::uint8_t>& after;
        bool allowed;
    };
    const Case cases[] = {
        {"a segment import keeps a stream broken before", EditKind::SegmentImport, 2, damaged, true},
        {"a module import leaves a broken stream", EditKind::ModuleImport, 2, damaged, false},
        {"a segment import breaks a whole stream", EditKind::SegmentImport, 3, broken, false},
        {"the settings break a whole stream", EditKind::Settings, 3, broken, false},
        {"a picture import is not checked", EditKind::PictureImport, 3, broken, true},
    };
    for (const Case& c : cases) {
        ModuleTable afterTable;
        WalkModuleChain(c.after, afterTable);
        const Status checked = CheckPackedStreams({c.kind, c.module, {}}, damaged, table, c.after, afterTable);
        EXPECT_EQ(checked.has_value(), c.allowed) << c.what;
        if (!checked) {
            EXPECT_EQ(checked.error().code, ErrorCode::CorruptData) << c.what;
        }
    }
}

}  // namespace
}  // namespace zelmor
