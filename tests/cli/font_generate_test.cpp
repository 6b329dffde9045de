// The font generate, import and glyph commands as a user runs them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp936.h"
#include "fixtures/font_library_builder.h"
#include "fixtures/image_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zelmor_cli.h"
#include "font/font_library.h"
#include "font/rasterizer.h"
#include "image/module_table.h"

// fontconfig keeps its configuration for the life of the process; that is no leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace zelmor {
namespace {

using testing::ReadFileBytes;
using testing::RunCommand;
using testing::ShellQuote;
using testing::TempDir;
using testing::WriteFileBytes;
using testing::ZelmorCommand;

TEST(FontGenerateCli, TextFileToSmallLibraryAndRefusals) {
    TempDir dir;
    // 216 bytes below is three characters at 72 bytes each, so the count of 3 includes the break.
    WriteFileBytes(dir / "text.txt", {0xBA, 0xA3, '\n', 0xD1, 0xF3});  // 海 LF 洋: the break made CR LF
    std::string out;
    ASSERT_EQ(RunCommand(ZelmorCommand() + " font generate --text " + ShellQuote((dir / "text.txt").string()) + " -o " +
                             ShellQuote((dir / "small.bin").string()),
                         &out),
              0);
    EXPECT_NE(out.find("汉字数量: 3"), std::string::npos) << out;
    const auto file = ReadFileBytes(dir / "small.bin");
    ASSERT_EQ(file.size(), 216u);
    // Rendering the text with CR LF already in place must give the same glyphs, so the command has
    // to turn the lone LF into CR LF before it renders.
    const auto direct = RenderGlyphs(RasterSettings{}, std::vector<std::uint8_t>{0xBA, 0xA3, '\r', '\n', 0xD1, 0xF3});
    ASSERT_TRUE(direct);
    EXPECT_EQ(file, direct->glyphs);

    // A 10001-byte text is refused with status 1, and long.bin must not be left behind.
    WriteFileBytes(dir / "long.txt", std::vector<std::uint8_t>(10001, 'a'));
    EXPECT_EQ(RunCommand(ZelmorCommand() + " font generate --text " + ShellQuote((dir / "long.txt").string()) + " -o " +
                         ShellQuote((dir / "long.bin").string()) + " 2>/dev/null"),
              1);
    EXPECT_FALSE(std::filesystem::exists(dir / "long.bin"));
    // Each of these option mixes is a usage error (2), whatever else the line holds.
    for (const char* bad : {" --standard --text x -o y", " --standard", " --standard --size 30 -o y",
                            " --standard --offset 13,0 -o y", " --standard --bogus -o y"})
        EXPECT_EQ(RunCommand(ZelmorCommand() + " font generate" + bad + " 2>/dev/null"), 2) << bad;
}

TEST(FontGenerateCli, GlyphPrintsCodeZonePositionAndDots) {
    std::string out;
    ASSERT_EQ(RunCommand(ZelmorCommand() + " font glyph --code B0A1 --regular --offset 7,7", &out), 0);
    // Both values equal the code byte minus 0xA0 written as two hex digits: B0 − A0 = 10, A1 − A0
    // = 01.
    EXPECT_NE(out.find("编码: B0A1  区码: 10  位码: 01"), std::string::npos) << out;
    RasterSettings regular;
    regular.weight = kWeightRegular;
    const auto preview = DrawPreview(regular, std::vector<std::uint8_t>{0xB0, 0xA1});
    ASSERT_TRUE(preview);
    std::string dots;
    // Builds the same 24 × 24 grid the command prints, '#' for a set dot and '.' for a clear one,
    // one row per line, so the CLI output must contain it verbatim.
    for (int r = 0; r < 24; ++r) {
        for (int c = 0; c < 24; ++c) dots += preview->Dot(c, r) ? '#' : '.';
        dots += '\n';
    }
    EXPECT_NE(out.find(dots), std::string::npos) << out;
    // G is not a hex digit, so the code is refused as a usage error.
    EXPECT_EQ(RunCommand(ZelmorCommand() + " font glyph --code BAAG 2>/dev/null"), 2);
}

TEST(FontGenerateCli, ImportThenReopen) {
    TempDir dir;
    fixtures::FontLibrarySpec spec;
    spec.symbols = fixtures::FontSymbols::Diamond;
    auto built = fixtures::BuildFontLibrary(spec);
    // The 400 trailing bytes give the import room to grow into beyond the built library.
    built.data.insert(built.data.end(), 400, 0x55);
    WriteFileBytes(dir / "fw.bin", ImageWithMainCode(built.data));
    WriteFileBytes(dir / "list.txt", {0xFF, 0xFE, 0x00, 0x4E, 0x3F, 0x96, 0x77, 0x6D});  // 一 阿 海
    std::string out;
    ASSERT_EQ(RunCommand(ZelmorCommand() + " font import " + ShellQuote((dir / "fw.bin").string()) + " " +
                             ShellQuote((dir / "list.txt").string()) + " -o " + ShellQuote((dir / "out.bin").string()),
                         &out),
              0);
    EXPECT_NE(out.find("文本导入到字库完成!请保存文件!"), std::string::npos) << out;
    ASSERT_EQ(RunCommand(ZelmorCommand() + " info " + ShellQuote((dir / "out.bin").string()), &out), 0);
    const auto saved = ReadFileBytes(dir / "out.bin");
    ModuleTable table;
    ASSERT_TRUE(WalkModuleChain(saved, table));
    // Every module's CRC must still check out after the import rewrote the main code.
    for (int i = 0; i < table.count; ++i) EXPECT_FALSE(table.modules[static_cast<std::size_t>(i)].crcBad);
    const FontLibrary lib = AnalyseFontLibrary(saved, table);
    ASSERT_TRUE(lib.located());
    const ByteView code = MainCodeData(saved, table);
    // The code table's second two-byte slot must hold the list's second unit, in the same byte
    // order as in the list file.
    EXPECT_EQ(code[static_cast<std::size_t>(lib.codeTableStart) + 2], 0x3F);
    EXPECT_EQ(code[static_cast<std::size_t>(lib.codeTableStart) + 3], 0x96);
    // A list that is not UTF-16 is refused and nothing is written.
    WriteFileBytes(dir / "bad.txt", {'a', 'b'});
    EXPECT_EQ(RunCommand(ZelmorCommand() + " font import " + ShellQuote((dir / "fw.bin").string()) + " " +
                         ShellQuote((dir / "bad.txt").string()) + " -o " + ShellQuote((dir / "bad.bin").string()) +
                         " 2>/dev/null"),
              1);
    // Nothing may be written when the list is refused.
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.bin"));
}

}  // namespace
}  // namespace zelmor
