// The font and dots commands as a user runs them; PNG output decoded by ffmpeg.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/font_library_builder.h"
#include "fixtures/image_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zelmor_cli.h"
#include "font/character_list.h"
#include "font/font_display.h"
#include "image/module_table.h"

namespace zelmor {
namespace {

using testing::ReadFileBytes;
using testing::RunCommand;
using testing::ShellQuote;
using testing::TempDir;
using testing::WriteFileBytes;

// Fixture for the font and dots commands: Build writes an image into the fixture's folder and
// keeps its bytes, DecodePng turns a PNG the command wrote into raw pixels, and MainCode cuts the
// main code's bytes back out of the same buffer for in-process comparison.
struct FontCli : testing::ZelmorCliTest {
    fixtures::BuiltFontLibrary built;
    std::vector<std::uint8_t> bytes;
    std::string image = (dir / "fw.bin").string();

    // An image whose main code holds a trimmed library; the boot loader's room puts the
    // map records beyond 0x30000 unless `bootRoom` is smaller.
    void Build(std::int64_t bootRoom = 0x30000) {
        fixtures::FontLibrarySpec spec;
        spec.symbols = fixtures::FontSymbols::Diamond;
        built = fixtures::BuildFontLibrary(spec);
        // Two modules: a 100-byte boot loader given `bootRoom` of room, then the main code
        // carrying the built library bytes and marked last.
        std::vector<ModuleSpec> m(2);
        m[0].name = "bootloader";
        m[0].data.assign(100, 1);
        m[0].room = bootRoom;
        m[1].name = "maincode";
        m[1].data = built.data;
        m[1].last = true;
        // Kept so the tests can compare against exactly the bytes the command reads from `image`.
        bytes = BuildImage(m);
        WriteFileBytes(image, bytes);
    }
    // The PNG's pixels as ffmpeg decodes them, 0xRRGGBB.
    // The PNG's pixels as ffmpeg decodes them: rows top first, red, green, blue.
    std::vector<std::uint8_t> DecodePng(const std::string& name) {
        const std::string raw = (dir / (name + ".rgb")).string();
        // rgb24 raw output has three bytes per pixel and no header, so the file can be compared
        // byte for byte with the in-process pictures' pixels; EXPECT rather than ASSERT so a
        // failed decode still reaches the read below.
        EXPECT_EQ(RunCommand("ffmpeg -loglevel error -y -i " + Q(name) + " -f rawvideo -pix_fmt rgb24 " + ShellQuote(raw)), 0);
        return ReadFileBytes(raw);
    }
    // The 0x30000 start matches only the default `bootRoom`; after Build(0x20000) this slice would
    // not be the main code.
    ByteView MainCode() const { return ByteView(bytes).subspan(0x30000 + 128, built.data.size()); }
};

TEST_F(FontCli, InfoReportsTheLibraryOrNull) {
    Build();
    std::string out;
    ASSERT_EQ(Run("info --json " + ShellQuote(image), &out), 0) << Stderr();
    // A failed assert makes python3 exit non-zero, so RunCommand's status carries the verdict.
    const std::string check =
        "python3 -c \"import json,sys; f=json.load(sys.stdin)['font'];"
        "assert f['charCount']==" + std::to_string(built.codes.size()) + " and f['diamondBefore'] and not f['standardLayout'];"
        "assert f['codeTableStart']==" + std::to_string(built.codeTableStart) +
        " and f['symbolBase']==" + std::to_string(built.symbolBase) + "\"";
    // printf '%s' passes the JSON through unchanged, with no handling of backslashes or percent
    // signs.
    EXPECT_EQ(RunCommand("printf '%s' " + ShellQuote(out) + " | " + check), 0) << out;
    std::string text;
    ASSERT_EQ(Run("info " + ShellQuote(image), &text), 0);
    EXPECT_NE(text.find("文字数量: " + std::to_string(built.codes.size())), std::string::npos) << text;

    // Rebuilding overwrites both `image` and `bytes`, so everything after this line sees the
    // smaller room.
    Build(0x20000);  // the map now lies below 0x30000: no library
    out.clear();
    ASSERT_EQ(Run("info --json " + ShellQuote(image), &out), 0);
    EXPECT_EQ(RunCommand("printf '%s' " + ShellQuote(out) +
                         " | python3 -c \"import json,sys; assert json.load(sys.stdin)['font'] is None\""), 0) << out;
    // With no library, show and export-list fail with status 1, not the status 2 used for bad
    // arguments.
    EXPECT_EQ(Run("font show " + ShellQuote(image) + " -o " + Q("x.png")), 1);
    EXPECT_EQ(Run("font export-list " + ShellQuote(image) + " -o " + Q("x.txt")), 1);
}

TEST_F(FontCli, ExportListAndDedupe) {
    Build();
    ASSERT_EQ(Run("font export-list " + ShellQuote(image) + " -o " + Q("list.txt")), 0) << Stderr();
    // The exported list must equal CharacterListBytes of the built codes byte for byte.
    EXPECT_EQ(ReadFileBytes(dir / "list.txt"), CharacterListBytes(built.codes));

    std::vector<std::uint8_t> text = {0xFF, 0xFE, 0x0A, 0x55, 0x4A, 0x55, 0x0D, 0x00, 0x41, 0x00, 0x00, 0x4E};
    WriteFileBytes(dir / "text.txt", text);
    std::string out;
    ASSERT_EQ(Run("font dedupe " + Q("text.txt") + " -o " + Q("dedupe.txt"), &out), 0) << Stderr();
    // The output starts with the same two bytes as the input, followed by fewer two-byte units
    // than the input holds.
    EXPECT_EQ(ReadFileBytes(dir / "dedupe.txt"), (std::vector<std::uint8_t>{0xFF, 0xFE, 0x00, 0x4E, 0x4A, 0x55}));
    // The name written, not the one the window would give the list on the desktop.
    EXPECT_NE(out.find((dir / "dedupe.txt").string()), std::string::npos) << out;
    EXPECT_EQ(out.find("汉字去重复"), std::string::npos) << out;

    // A file that begins FE FF instead of FF FE is refused with status 1 and the not-Unicode
    // message.
    WriteFileBytes(dir / "be.txt", {0xFE, 0xFF, 0x55, 0x4A});
    EXPECT_EQ(Run("font dedupe " + Q("be.txt") + " -o " + Q("be.out")), 1);
    EXPECT_NE(Stderr().find(kNotUnicodeTextMessage), std::string::npos);
    // Naming the input as the output is a usage error (2), so the input is never overwritten.
    EXPECT_EQ(Run("font dedupe " + Q("text.txt") + " -o " + Q("text.txt")), 2);
    EXPECT_EQ(Run("font frobnicate"), 2);
}

TEST_F(FontCli, ShowWritesTheLibraryPicture) {
    Build();
    ASSERT_EQ(Run("font show " + ShellQuote(image) + " -o " + Q("lib.png")), 0) << Stderr();
    FontLibrary lib;
    // Locate on the same main code slice the command sees, so both sides draw from identical
    // records.
    ASSERT_TRUE(LocateFontLibrary(lib, MainCode()));
    EXPECT_EQ(DecodePng("lib.png"), ShowFontLibrary(lib, MainCode()).pixels);
    ASSERT_EQ(Run("font show " + ShellQuote(image) + " -o " + Q("all.png") + " --all"), 0) << Stderr();
    const auto whole = ShowWholeFontLibrary(lib, MainCode());
    ASSERT_TRUE(whole);
    EXPECT_EQ(DecodePng("all.png"), whole->pixels);
}

TEST_F(FontCli, DotsWritesTheViewerPictureAndRefusesBadEntries) {
    Build();
    // 0x30080 is 0x30000 + 128, the start MainCode uses, so the viewer reads from the start of the
    // main code.
    ASSERT_EQ(Run("dots " + ShellQuote(image) + " --offset 0x30080 --count 5000 --width 12 --height 20 -o " + Q("d.png")), 0)
        << Stderr();
    EXPECT_EQ(DecodePng("d.png"), ShowDotMatrix(bytes, DotMatrixParams{0x30080, 5000, 12, 20})->pixels);
    EXPECT_EQ(Run("dots " + ShellQuote(image) + " --offset abc -o " + Q("e.png")), 2);
    EXPECT_NE(Stderr().find("'abc' is not a valid integer value"), std::string::npos) << Stderr();
    EXPECT_EQ(Run("dots " + ShellQuote(image) + " --width 0 -o " + Q("e.png")), 2);
    EXPECT_NE(Stderr().find(kZeroSizeMessage), std::string::npos);
    EXPECT_EQ(Run("dots " + ShellQuote(image) + " --offset -4 -o " + Q("e.png")), 2);
    EXPECT_NE(Stderr().find(kNegativeOffsetMessage), std::string::npos);
    // Across the three refused calls above, the output file must never have been created.
    EXPECT_FALSE(std::filesystem::exists(dir / "e.png"));
}

}  // namespace
}  // namespace zelmor
