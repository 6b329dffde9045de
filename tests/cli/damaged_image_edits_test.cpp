// Every writing command on a damaged image: refused unless --allow-damaged, and with it the
// edit is made only when it leaves the image no worse: the damage where it was, every
// byte outside what the edit may change as it was. A picture import on a damaged chain is
// refused whatever the options, saying why.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/image_builder.h"
#include "fixtures/picture_fixtures.h"
#include "fixtures/picture_image_builder.h"
#include "fixtures/sample_font_library.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zelmor_cli.h"
#include "image/image_check.h"
#include "image/module_table.h"

namespace zelmor {
namespace {

using testing::ReadFileBytes;
using testing::WriteFileBytes;

// The boot loader, the main code with the sample font library, the picture and the
// settings, then the modules of ImageWithBrokenPackedModule: "data" is module 4,
// "packed" (the damage) 5, "zipped" 6.
std::vector<std::uint8_t> DamagedImage() {
    const auto sample = BuildSampleFontLibrary();
    EXPECT_TRUE(sample) << sample.error().message;
    std::vector<ModuleSpec> m;
    m.push_back({{0x01, 0, 0, 0}, "bootloader", std::vector<std::uint8_t>(100, 1), 0x30000});
    std::vector<std::uint8_t> mainCode(kSampleFontLibraryOffset, 0x27);
    if (sample) mainCode.insert(mainCode.end(), sample->bytes.begin(), sample->bytes.end());
    mainCode.insert(mainCode.end(), 4096, 0x27);
    m.push_back({{0x03, 0x01, 0, 0}, "maincode", std::move(mainCode)});
    m.push_back({{0x02, 0xFD, 0x01, 0x00}, "logo", testing::SmallPictureStream(), 0x2000});
    m.back().fill = 0x00;
    std::vector<std::uint8_t> settings(400, 0x00);
    settings[172 - 128] = 1;
    settings[237 - 128] = 9;
    m.push_back({{0x10, 0xEF, 0x01, 0x00}, "setting", settings, 0x800});
    return ImageWithBrokenPackedModule(std::move(m));
}

struct DamagedImageEdits : testing::ZelmorCliTest {
    std::vector<std::uint8_t> image;
    ModuleTable table;

    void SetUp() override {
        image = DamagedImage();
        WalkModuleChain(image, table);
        WriteFileBytes(dir / "fw.bin", image);
    }
    // Module i's room: [start, start + nextOffset).
    std::pair<std::int64_t, std::int64_t> Room(int i) const {
        const ModuleEntry& m = table.modules[static_cast<std::size_t>(i)];
        return {m.start, std::int64_t{m.start} + m.nextOffset};
    }
    std::vector<std::uint8_t> Segment(int i) const {
        const auto [from, to] = Room(i);
        return {image.begin() + from, image.begin() + to};
    }
};

TEST_F(DamagedImageEdits, EveryWritingCommandNeedsTheOptionAndThenLeavesTheDamageWhereItWas) {
    ASSERT_EQ(table.damage, ChainDamage::None);
    const auto damage = FindDamage(image, table, true);
    ASSERT_EQ(damage.size(), 1u);
    ASSERT_NE(damage[0].find("\"packed\""), std::string::npos) << damage[0];

    WriteFileBytes(dir / "new.bin", PatternBytes(500, 11));
    auto segment = Segment(4);
    std::fill(segment.begin() + 128, segment.begin() + 300, 0x5A);
    WriteFileBytes(dir / "seg.bin", segment);
    ASSERT_EQ(Run("font export-list " + Q("fw.bin") + " -o " + Q("own.txt")), 0) << Stderr();
    WriteFileBytes(dir / "in.bmp", testing::MakeBmpFile(64, 48, [](std::int32_t x, std::int32_t y) {
                       return testing::Rgb{static_cast<std::uint8_t>(x * 3), static_cast<std::uint8_t>(y * 5), 90};
                   }));

    struct Case {
        const char* name;
        std::string args;  // before the option and -o
        std::pair<std::int64_t, std::int64_t> mayChange;
    };
    const std::vector<Case> cases = {
        {"import", "import " + Q("fw.bin") + " data " + Q("new.bin"), Room(4)},
        {"import-segment", "import-segment " + Q("fw.bin") + " data " + Q("seg.bin"), Room(4)},
        {"font import", "font import " + Q("fw.bin") + " " + Q("own.txt") + " --regular", Room(1)},
        {"settings", "settings " + Q("fw.bin") + " --dwell 30", Room(3)},
        // The moves reach from the boot loader's header to the module behind the picture.
        {"picture import", "picture import " + Q("fw.bin") + " " + Q("in.bmp") + " --size 64x48", {0, Room(3).second}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = std::string("out-") + std::to_string(&c - cases.data()) + ".bin";
        EXPECT_EQ(Run(c.args + " -o " + Q(out)), 1);
        EXPECT_NE(Stderr().find("--allow-damaged"), std::string::npos) << Stderr();
        EXPECT_NE(Stderr().find("\"packed\""), std::string::npos) << Stderr();
        EXPECT_FALSE(std::filesystem::exists(dir / out));

        ASSERT_EQ(Run(c.args + " --allow-damaged -o " + Q(out)), 0) << Stderr();
        EXPECT_NE(Stderr().find("\"packed\""), std::string::npos) << Stderr();
        const auto written = ReadFileBytes(dir / out);
        ASSERT_EQ(written.size(), image.size());
        EXPECT_NE(written, image);
        const auto [from, to] = c.mayChange;
        EXPECT_TRUE(std::equal(image.begin(), image.begin() + from, written.begin()));
        EXPECT_TRUE(std::equal(image.begin() + to, image.end(), written.begin() + to));
        ModuleTable after;
        WalkModuleChain(written, after);
        EXPECT_EQ(FindDamage(written, after, true), damage);
    }
}

TEST_F(DamagedImageEdits, NoEditBreaksAStreamThatWasWhole) {
    // The whole packed module's segment with its stream broken: refused with or without the option.
    auto segment = Segment(6);
    std::fill_n(segment.begin() + 128 + 20, 40, 0x00);
    WriteFileBytes(dir / "seg.bin", segment);
    for (const char* option : {"", " --allow-damaged"}) {
        SCOPED_TRACE(option);
        EXPECT_EQ(Run("import-segment " + Q("fw.bin") + " zipped " + Q("seg.bin") + option + " -o " + Q("out.bin")), 1);
        EXPECT_FALSE(std::filesystem::exists(dir / "out.bin"));
    }
    EXPECT_NE(Stderr().find("\"zipped\""), std::string::npos) << Stderr();
    EXPECT_NE(Stderr().find("已拒绝"), std::string::npos) << Stderr();
    // The broken module's own segment, put back, leaves its damage where it was.
    WriteFileBytes(dir / "same.bin", Segment(5));
    EXPECT_EQ(Run("import-segment " + Q("fw.bin") + " packed " + Q("same.bin") + " --allow-damaged -o " + Q("out.bin")), 0)
        << Stderr();
}

TEST_F(DamagedImageEdits, APictureImportOnABrokenChainIsRefusedSayingWhy) {
    auto cut = image;
    cut.resize(cut.size() - 200);  // the last module's data runs past the end
    WriteFileBytes(dir / "cut.bin", cut);
    WriteFileBytes(dir / "in.bmp", testing::MakeBmpFile(32, 24, [](std::int32_t, std::int32_t) {
                       return testing::Rgb{10, 200, 30};
                   }));
    for (const char* option : {"", " --allow-damaged"}) {
        SCOPED_TRACE(option);
        EXPECT_EQ(Run("picture import " + Q("cut.bin") + " " + Q("in.bmp") + option + " -o " + Q("out.bin")), 1);
        EXPECT_NE(Stderr().find("模块链已损坏,不能替换画面"), std::string::npos) << Stderr();
        EXPECT_NE(Stderr().find("替换画面要移动模块"), std::string::npos) << Stderr();
        EXPECT_EQ(Stderr().find("--allow-damaged"), std::string::npos) << Stderr();
        EXPECT_FALSE(std::filesystem::exists(dir / "out.bin"));
    }
    // The other edits take a broken chain with the option, as the save does.
    WriteFileBytes(dir / "new.bin", PatternBytes(500, 11));
    EXPECT_EQ(Run("import " + Q("cut.bin") + " data " + Q("new.bin") + " -o " + Q("out.bin")), 1);
    EXPECT_NE(Stderr().find("--allow-damaged"), std::string::npos) << Stderr();
    EXPECT_EQ(Run("import " + Q("cut.bin") + " data " + Q("new.bin") + " --allow-damaged -o " + Q("out.bin")), 0) << Stderr();
    EXPECT_EQ(ReadFileBytes(dir / "out.bin").size(), cut.size());
}

}  // namespace
}  // namespace zelmor
