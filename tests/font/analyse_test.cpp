#include <gtest/gtest.h>

#include "fixtures/font_library_builder.h"
#include "fixtures/image_builder.h"
#include "font/font_library.h"
#include "image/module_table.h"

namespace zelmor {
namespace {

struct Opened {
    std::vector<std::uint8_t> image;
    ModuleTable table;
};

// A boot loader whose room sets where the main code (and its map records) land.
Opened OpenWithLibrary(std::int64_t bootRoom, const std::vector<std::uint8_t>& mainCode, const char* name = "maincode") {
    std::vector<ModuleSpec> m(2);
    m[0].name = "bootloader";
    m[0].data.assign(64, 1);
    m[0].room = bootRoom;
    m[1].name = name;
    m[1].data = mainCode;
    m[1].last = true;
    Opened o{BuildImage(m), {}};
    WalkModuleChain(o.image, o.table);
    return o;
}

TEST(AnalyseFontLibrary, LooksForTheLibraryOnlyWhenTheMapLiesBeyond0x30000) {
    const auto built = fixtures::BuildFontLibrary({});
    const std::int64_t mapInData = built.mapTable;  // the B0A2 record, offset in the main code data
    struct Case {
        const char* what;
        std::int64_t bootRoom;
        bool located;
    };
    // The main code data starts 128 bytes behind the room; the map's first byte lands at
    // bootRoom + 128 + mapInData in the image.
    const std::int64_t exact = 0x30000 - 128 - mapInData;
    for (const Case c : {Case{"map beyond", 0x30000, true}, Case{"map exactly at 0x30000", exact, false},
                         Case{"map one byte beyond", exact + 1, true}, Case{"map below", 0x10000, false}}) {
        const Opened o = OpenWithLibrary(c.bootRoom, built.data);
        const FontLibrary lib = AnalyseFontLibrary(o.image, o.table);
        EXPECT_EQ(lib.located(), c.located) << c.what;
        if (c.located) {
            EXPECT_EQ(lib.codeTableStart, built.codeTableStart) << c.what;
            EXPECT_EQ(lib.mapTable, mapInData) << c.what;
        } else {
            EXPECT_EQ(lib, FontLibrary{}) << c.what;
        }
    }
    // Without a main code module nothing is located.
    const Opened other = OpenWithLibrary(0x30000, built.data, "other");
    EXPECT_FALSE(AnalyseFontLibrary(other.image, other.table).located());
}

TEST(AnalyseFontLibrary, MainCodeRunningPastTheImageIsCutAtItsEnd) {
    const auto built = fixtures::BuildFontLibrary({});
    Opened o = OpenWithLibrary(0x30000, built.data);
    const int mainCode = o.table.Holder(TablePosition::MainCode);
    o.table.modules[static_cast<std::size_t>(mainCode)].length += 100000;  // as a damaged length field would claim
    EXPECT_EQ(MainCodeData(o.image, o.table).size(), o.image.size() - static_cast<std::size_t>(*o.table.MainCode()));
    EXPECT_TRUE(AnalyseFontLibrary(o.image, o.table).located());
    o.table.modules[static_cast<std::size_t>(mainCode)].start = static_cast<std::int32_t>(o.image.size()) - 128;
    EXPECT_TRUE(MainCodeData(o.image, o.table).empty());
    EXPECT_FALSE(AnalyseFontLibrary(o.image, o.table).located());
}

}  // namespace
}  // namespace zelmor
