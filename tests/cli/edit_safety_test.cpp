// The command line refuses what would brick an image (exit 1, nothing written) and says why.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/character_list_files.h"
#include "fixtures/font_library_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zelmor_cli.h"
#include "fixtures/sample_font_library.h"
#include "fixtures/image_builder.h"
#include "image/module_table.h"

namespace zelmor {
namespace {

using testing::ReadFileBytes;
using testing::ShellQuote;
using testing::WriteFileBytes;

// Checks whether a command wrote its output file, so a refused run can be shown to have written
// nothing.
struct EditSafetyCli : testing::ZelmorCliTest {
    bool Exists(const std::string& name) { return std::filesystem::exists(dir / name); }
};

// The rooms are 1024, 4096 and 1024 bytes. The 5000 bytes of 7 fit the 4096-byte room only when
// packed. "tail" is the chain's last module.
std::vector<std::uint8_t> PackedImage() {
    std::vector<ModuleSpec> m(3);
    m[0].name = "bootloader";
    m[0].data.assign(300, 1);
    m[0].room = 1024;
    m[1].name = "packed";
    m[1].data.assign(5000, 7);
    m[1].pack = true;
    m[1].room = 4096;
    m[2].name = "tail";
    m[2].data.assign(400, 3);
    m[2].room = 1024;
    m[2].last = true;
    return BuildImage(m);
}

TEST_F(EditSafetyCli, DamageIsAnErrorUnlessAllowed) {
    auto cut = PackedImage();
    // With 700 bytes cut off, the data of "tail" runs past the file's end. The error names "tail",
    // and with --allow-damaged the save keeps the cut size.
    cut.resize(cut.size() - 700);
    WriteFileBytes(dir / "cut.bin", cut);
    EXPECT_EQ(Run("save " + Q("cut.bin") + " -o " + Q("out.bin")), 1);
    EXPECT_NE(Stderr().find("\"tail\""), std::string::npos) << Stderr();
    EXPECT_FALSE(Exists("out.bin"));
    EXPECT_EQ(Run("save " + Q("cut.bin") + " --allow-damaged -o " + Q("out.bin")), 0) << Stderr();
    EXPECT_NE(Stderr().find("\"tail\""), std::string::npos) << Stderr();
    EXPECT_EQ(ReadFileBytes(dir / "out.bin").size(), cut.size());
    std::string out;
    EXPECT_EQ(Run("info " + Q("cut.bin"), &out), 0);
    // info still exits 0 on a damaged image and reports the broken chain.
    EXPECT_NE(out.find("模块链已损坏"), std::string::npos) << out;

    // A packed stream broken in the middle: the export writes what was decoded and fails.
    auto broken = PackedImage();
    // The boot loader's room is 1024, so this is 148 bytes into the packed module. Forty zero
    // bytes there break the packed stream.
    std::fill_n(broken.begin() + 1024 + 128 + 20, 40, 0x00);
    WriteFileBytes(dir / "broken.bin", broken);
    EXPECT_EQ(Run("export " + Q("broken.bin") + " packed -o " + Q("data.bin")), 1);
    EXPECT_NE(Stderr().find("\"packed\""), std::string::npos) << Stderr();
    // The export fails, yet its output exists and holds what was decoded before the break.
    EXPECT_TRUE(Exists("data.bin"));
    EXPECT_EQ(Run("save " + Q("broken.bin") + " -o " + Q("b.bin")), 1);
    EXPECT_FALSE(Exists("b.bin"));
}

// A 20-byte text and 3000 bytes of noise, both imported into the packed module and exported back
// unchanged.
TEST_F(EditSafetyCli, SmallAndIncompressibleDataGoIntoAPackedModule) {
    WriteFileBytes(dir / "fw.bin", PackedImage());
    std::vector<std::uint8_t> noise(3000);
    std::uint32_t x = 9;
    // Linear congruential steps. The byte keeps bits 23 to 30 of each state.
    for (auto& b : noise) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 23);
    const std::string text = "20 bytes of text....";
    for (const auto& data : {std::vector<std::uint8_t>(text.begin(), text.end()), noise}) {
        WriteFileBytes(dir / "in.bin", data);
        ASSERT_EQ(Run("import " + Q("fw.bin") + " packed " + Q("in.bin") + " -o " + Q("new.bin")), 0) << Stderr();
        ASSERT_EQ(Run("export " + Q("new.bin") + " packed -o " + Q("back.bin")), 0) << Stderr();
        EXPECT_EQ(ReadFileBytes(dir / "back.bin"), data);
    }
    // A segment from a slot of another size is refused.
    ASSERT_EQ(Run("export-segment " + Q("fw.bin") + " 0 -o " + Q("seg.bin")), 0);
    EXPECT_EQ(Run("import-segment " + Q("fw.bin") + " packed " + Q("seg.bin") + " -o " + Q("x.bin")), 1);
    EXPECT_NE(Stderr().find("已拒绝"), std::string::npos) << Stderr();
    EXPECT_FALSE(Exists("x.bin"));
}

TEST_F(EditSafetyCli, FontCutIsRefusedUnlessAllowedAndOwnListsRoundTrip) {
    // A small trimmed library with no free room: drawn hanzi are larger than its glyphs.
    fixtures::FontLibrarySpec spec;
    spec.symbols = fixtures::FontSymbols::Diamond;
    spec.freeRoom = 0;
    auto built = fixtures::BuildFontLibrary(spec);
    // 1600 bytes of 0x55 after the library give the map's records room.
    built.data.insert(built.data.end(), 4 * 400, 0x55);  // room behind the map for its records
    WriteFileBytes(dir / "fw.bin", ImageWithMainCode(built.data));
    std::u16string list = fixtures::FirstLevelHanzi(151);
    list.erase(1, 1);  // without 啊 (B0A1): 阿 (B0A2) stays the map's first record
    // 151 characters minus one erased gives the 150 that the refusal names.
    WriteFileBytes(dir / "list.txt", fixtures::Utf16ListFile(list));
    EXPECT_EQ(Run("font import " + Q("fw.bin") + " " + Q("list.txt") + " -o " + Q("cut.bin")), 1);
    EXPECT_NE(Stderr().find("要导入 150 个字"), std::string::npos) << Stderr();
    EXPECT_FALSE(Exists("cut.bin"));
    // --allow-cut lets the cut through and reports the affected characters.
    EXPECT_EQ(Run("font import " + Q("fw.bin") + " " + Q("list.txt") + " --allow-cut -o " + Q("cut.bin")), 0) << Stderr();
    EXPECT_NE(Stderr().find("受影响的字"), std::string::npos) << Stderr();
    EXPECT_TRUE(Exists("cut.bin"));

    // The sample library: its own list, and its first 300 characters, import back exactly.
    const auto sample = BuildSampleFontLibrary();
    ASSERT_TRUE(sample);
    std::vector<std::uint8_t> mainCode(kSampleFontLibraryOffset, 0x27);
    mainCode.insert(mainCode.end(), sample->bytes.begin(), sample->bytes.end());
    mainCode.insert(mainCode.end(), 4096, 0x27);
    WriteFileBytes(dir / "sample.bin", ImageWithMainCode(std::move(mainCode)));
    ASSERT_EQ(Run("font export-list " + Q("sample.bin") + " -o " + Q("own.txt")), 0);
    const auto own = ReadFileBytes(dir / "own.txt");
    // 602 is 2 + 2 × 300: the file's two-byte lead and 300 two-byte characters.
    WriteFileBytes(dir / "first300.txt", std::vector<std::uint8_t>(own.begin(), own.begin() + 602));
    std::string before;
    ASSERT_EQ(Run("info --json " + Q("sample.bin"), &before), 0);
    const auto font = [](const std::string& json) { return json.substr(json.find("\"font\"")); };
    // glyphDataLength is removed up to the next comma, because it may differ after the import. The
    // rest of the font record must match.
    const auto withoutLength = [](std::string json) {
        const auto at = json.find("\"glyphDataLength\":");
        return json.erase(at, json.find(',', at) - at);
    };
    for (const char* name : {"own.txt", "first300.txt"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(Run("font import " + Q("sample.bin") + " " + Q(name) + " -o " + Q("back.bin")), 0) << Stderr();
        std::string after;
        ASSERT_EQ(Run("info --json " + Q("back.bin"), &after), 0);
        EXPECT_EQ(withoutLength(font(after).substr(0, font(after).find('}'))),
                  withoutLength(font(before).substr(0, font(before).find('}'))));
        ASSERT_EQ(Run("font export-list " + Q("back.bin") + " -o " + Q("again.txt")), 0);
        // Even importing only the first 300 characters leaves the library's list exactly as it was
        // exported.
        EXPECT_EQ(ReadFileBytes(dir / "again.txt"), own);
    }
}

}  // namespace
}  // namespace zelmor
