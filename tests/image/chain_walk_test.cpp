#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/image_builder.h"
#include "image/module_table.h"

namespace zelmor {
namespace {

ModuleSpec Plain(std::string name, std::size_t size = 64, std::int64_t room = 0) {
    ModuleSpec m;
    m.name = std::move(name);
    m.data.assign(size, 0x5A);
    m.room = room;
    return m;
}

std::vector<ModuleSpec> Chain(int count) {
    std::vector<ModuleSpec> modules{Plain("bootloader")};
    for (int i = 1; i < count; ++i) modules.push_back(Plain("m" + std::to_string(i)));
    modules.back().last = true;
    return modules;
}

ModuleTable Walk(const std::vector<std::uint8_t>& image) {
    ModuleTable table;
    EXPECT_TRUE(WalkModuleChain(image, table));
    return table;
}

TEST(ChainWalk, CountsAndStops) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> image;
        int expected;
    };
    auto first_ends = Chain(3);
    first_ends[0].last = true;
    std::vector<Case> cases{
        {"first nextOffset 0", BuildImage(first_ends, 4096), 1},
        {"25 modules give the first 19", BuildImage(Chain(25)), 19},
        {"19 modules", BuildImage(Chain(19)), 19},
        {"3 modules", BuildImage(Chain(3)), 3},
    };
    for (const Case& c : cases) EXPECT_EQ(Walk(c.image).count, c.expected) << c.what;
}

TEST(ChainWalk, ListsOnlyModulesWhoseHeaderFitsBeforeTheEnd) {
    // Module 1 starts at 256 and needs 136 bytes (header and 8 data bytes); the image is cut
    // `tail` bytes after its start. Within the last 100 bytes it is never read; a header that
    // does not fit ends the walk; a CRC range that does not fit lists it with a bad CRC.
    struct Case {
        int tail;
        int listed;
        bool crcBad;
    };
    for (const Case& c : std::vector<Case>{{100, 1, false}, {101, 1, false}, {127, 1, false}, {128, 2, true},
                                           {135, 2, true}, {136, 2, false}}) {
        const int tail = c.tail;
        std::vector<ModuleSpec> modules{Plain("bootloader", 64, 256), Plain("next", 8)};
        modules[1].last = true;
        auto image = BuildImage(modules);
        image.resize(256 + static_cast<std::size_t>(tail), 0xFF);
        const ModuleTable t = Walk(image);
        EXPECT_EQ(t.count, c.listed) << "tail " << tail;
        if (t.count == 2) {
            EXPECT_EQ(t.modules[1].crcBad, c.crcBad) << "tail " << tail;
        }
    }
}

TEST(ChainWalk, DamagedHeadersNeverReadPastTheEnd) {
    // A module whose CRC range runs past the end is listed with a bad CRC; a header
    // that does not fit ends the walk; a negative nextOffset ends it too.
    std::vector<ModuleSpec> modules{Plain("bootloader", 64, 512), Plain("big", 200)};
    modules[1].last = true;
    auto image = BuildImage(modules);
    ASSERT_TRUE(WriteBE32(image, 512 + 4, 0x7FFFFFF0));
    ModuleTable t = Walk(image);
    ASSERT_EQ(t.count, 2);
    EXPECT_TRUE(t.modules[1].crcBad);
    EXPECT_TRUE(t.modules[1].crcOutside);

    auto truncated = BuildImage(modules);
    truncated.resize(512 + 120);  // more than 100 bytes past the start, less than a header
    EXPECT_EQ(Walk(truncated).count, 1);

    auto backwards = BuildImage(modules);
    ASSERT_TRUE(WriteBE32(backwards, 8, 0xFFFFFF00));  // nextOffset -256
    EXPECT_EQ(Walk(backwards).count, 1);

    std::vector<std::uint8_t> tiny(20, 0);
    EXPECT_EQ(Walk(tiny).count, 0);
}

TEST(ChainWalk, RecordsKindsNamesAndVerdicts) {
    std::vector<ModuleSpec> modules{Plain("bootloader"), Plain("maincode", 300), Plain("ncrc"), Plain("pic"),
                                    Plain("maincode2nd", 100), Plain("bad"), Plain("settings", 600, 1537),
                                    Plain("ABCDEFGHIJKLMNOP")};
    modules[2].noCrc = true;
    modules[3].id = kPictureModuleId;
    modules[3].room = 4096;
    modules[5].breakCrc = true;
    modules[6].id = kSettingsModuleId;
    modules[7].date = "0123456789";
    modules[7].last = true;
    const auto image = BuildImage(modules);
    const ModuleTable t = Walk(image);
    ASSERT_EQ(t.count, 8);
    // The later "maincode..." module wins, and a longer name counts.
    EXPECT_EQ(t.MainCode(), t.modules[4].start + 128);
    EXPECT_EQ(t.MainCodeSize(), 100);
    EXPECT_EQ(t.Picture(), t.modules[3].start + 128);
    EXPECT_EQ(t.PictureRoom(), 4096 - 128);
    EXPECT_EQ(t.PictureIndex(), 3);
    EXPECT_EQ(t.ModeByte(), t.modules[6].start + 172);
    EXPECT_EQ(t.DwellByte(), t.modules[6].start + 237);
    EXPECT_EQ(CrcVerdictText(t.modules[1]), "CRC:正确!");
    EXPECT_EQ(CrcVerdictText(t.modules[2]), "NCRC");
    EXPECT_EQ(Hex8(t.modules[2].storedCrc), "4E435243");
    EXPECT_FALSE(t.modules[2].crcBad);
    EXPECT_EQ(CrcVerdictText(t.modules[5]), "CRC:错误!");
    EXPECT_EQ(ModuleNameText(t.modules[7]), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(ModuleDateText(t.modules[7]), "0123456789");
    const auto row = ModuleGridRow(t.modules[1]);
    EXPECT_EQ(row[0], "maincode");
    EXPECT_EQ(row[1], Hex8(static_cast<std::uint32_t>(t.modules[1].start)));
    EXPECT_EQ(row[3], "0000019C");
    EXPECT_EQ(row[7], "");
}

TEST(ChainWalk, SettingsBytesNeedNextOffsetAbove1536) {
    for (const auto& [room, expected] : std::vector<std::pair<int, bool>>{{1536, false}, {1537, true}}) {
        std::vector<ModuleSpec> modules{Plain("bootloader"), Plain("settings", 600, room), Plain("end")};
        modules[1].id = kSettingsModuleId;
        modules[2].last = true;
        const ModuleTable t = Walk(BuildImage(modules));
        EXPECT_EQ(t.ModeByte().has_value(), expected) << room;
    }
}

TEST(ChainWalk, FindModuleByIndexOrUniqueName) {
    std::vector<ModuleSpec> modules{Plain("bootloader"), Plain("a"), Plain("b"), Plain("b")};
    modules.back().last = true;
    const ModuleTable t = Walk(BuildImage(modules));
    EXPECT_EQ(FindModule(t, "0").value(), 0);
    EXPECT_EQ(FindModule(t, "a").value(), 1);
    EXPECT_FALSE(FindModule(t, "b").has_value());  // two modules carry that name
    EXPECT_FALSE(FindModule(t, "4").has_value());
    EXPECT_FALSE(FindModule(t, "zzz").has_value());
}

}  // namespace
}  // namespace zelmor
