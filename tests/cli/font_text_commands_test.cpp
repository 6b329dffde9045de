// font missing, font render and font import --keep-glyphs as a user runs them; texts in
// code page 936 and UTF-16 made by iconv, PNGs decoded by ffmpeg.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/text_decode.h"
#include "fixtures/character_list_files.h"
#include "fixtures/font_library_builder.h"
#include "fixtures/image_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zelmor_cli.h"
#include "font/font_library.h"
#include "font/text_picture.h"

namespace zelmor {
namespace {

using testing::ReadFileBytes;
using testing::RunCommand;
using testing::ShellQuote;
using testing::WriteFileBytes;

// Fixture for font missing, render and import: SetUp writes one image shared by every test,
// WriteText makes encoded text files with iconv, and CheckJson runs python3 assertions on a JSON
// report.
struct FontTextCli : testing::ZelmorCliTest {
    fixtures::BuiltFontLibrary built;
    // Q already yields a quoted path, so `image` is concatenated into command lines directly,
    // without ShellQuote.
    std::string image = Q("fw.bin");

    // An image whose main code holds a trimmed library of U+4E00 .. U+4E95 with U+25C7 before it.
    void SetUp() override {
        fixtures::FontLibrarySpec spec;
        spec.symbols = fixtures::FontSymbols::Diamond;
        // Extra free room in the built library for glyphs that an import adds.
        spec.freeRoom = 4000;
        built = fixtures::BuildFontLibrary(spec);
        built.data.insert(built.data.end(), 4 * 400, 0x55);  // room behind the map for its records
        WriteFileBytes(dir / "fw.bin", ImageWithMainCode(built.data));
    }
    // `utf8` written by iconv in `encoding` to `name`, after `mark`.
    void WriteText(const std::string& name, const std::string& utf8, const std::string& encoding, const std::string& mark) {
        WriteFileBytes(dir / "utf8", std::vector<std::uint8_t>(utf8.begin(), utf8.end()));
        // `mark` is a printf octal escape string such as \377\376; the braces send both the mark
        // and iconv's output into one redirect.
        ASSERT_EQ(RunCommand("{ printf '" + mark + "'; iconv -f UTF-8 -t " + encoding + " " + Q("utf8") + "; } > " + Q(name)), 0);
    }
    // A python3 check of the JSON that `font missing --json` printed (in r).
    int CheckJson(const std::string& json, const std::string& assertions) {
        // `r` is bound to the parsed report before `assertions` run; a failed assert makes the
        // command's status non-zero.
        return RunCommand("printf '%s' " + ShellQuote(json) + " | python3 -c \"import json,sys; r=json.load(sys.stdin); " +
                          assertions + "\"");
    }
};

TEST_F(FontTextCli, MissingExitsAsDiffInEveryEncoding) {
    std::string out;
    // ASCII, the ideographic space and a repeated held character count as nothing missing, and the
    // command exits 0.
    EXPECT_EQ(Run("font missing " + image + " " + ShellQuote("CCTV-1 一丁\u3000一"), &out), 0) << Stderr();
    EXPECT_NE(out.find("缺少 0 个字"), std::string::npos) << out;
    out.clear();
    EXPECT_EQ(Run("font missing " + image + " " + ShellQuote("CCTV-1 阿一啊阿"), &out), 1);
    // Duplicates are reported once and in order of first appearance: 阿 appears twice and 啊 once,
    // giving "阿啊" and a count of 2, with exit status 1.
    EXPECT_NE(out.find("缺少 2 个字: 阿啊"), std::string::npos) << out;

    // Only distinct non-ASCII characters count: 综合一阿丁阿啊 has seven characters but six distinct
    // ones, so 'characters' is 6; appending 𠀀 makes it 7.
    const std::string text = "综合 CCTV-1\r\n一阿丁阿啊\n";
    WriteText("gbk.txt", text, "CP936", "");
    WriteText("utf16.txt", text + "𠀀", "UTF-16LE", "\\377\\376");
    WriteText("utf16be.txt", text, "UTF-16BE", "\\376\\377");
    WriteText("utf8.txt", text + "𠀀", "UTF-8", "\\357\\273\\277");
    struct Case {
        const char* file;
        const char* assertions;
    };
    // Every encoding must give the same missing list; 𠀀 is appended only to the UTF-16LE and UTF-8
    // files, where it lands in notGb2312 instead of missing.
    for (const Case& c : {Case{"gbk.txt", "r=={'characters': 6, 'missing': ['综','合','阿','啊'], 'notGb2312': []}"},
                          Case{"utf16be.txt", "r=={'characters': 6, 'missing': ['综','合','阿','啊'], 'notGb2312': []}"},
                          Case{"utf16.txt", "r=={'characters': 7, 'missing': ['综','合','阿','啊'], 'notGb2312': ['𠀀']}"},
                          Case{"utf8.txt", "r=={'characters': 7, 'missing': ['综','合','阿','啊'], 'notGb2312': ['𠀀']}"}}) {
        SCOPED_TRACE(c.file);
        std::string json;
        EXPECT_EQ(Run("font missing " + image + " --file " + Q(c.file) + " --json", &json), 1) << Stderr();
        // The trailing ", r" makes a failed assert print the parsed report.
        EXPECT_EQ(CheckJson(json, std::string("assert ") + c.assertions + ", r"), 0) << json;
    }
    // Outside GB2312 only (丂 is held; 亖 is not and cannot be imported).
    std::string json;
    // 丂 is held, so it is neither missing nor listed; 亖 is not held and appears only under
    // notGb2312, yet the status is still 1.
    EXPECT_EQ(Run("font missing " + image + " " + ShellQuote("丂亖") + " --json", &json), 1);
    EXPECT_EQ(CheckJson(json, "assert r=={'characters': 2, 'missing': [], 'notGb2312': ['亖']}, r"), 0) << json;
    WriteFileBytes(dir / "empty.txt", {});
    json.clear();
    // An empty file counts zero characters and exits 0.
    EXPECT_EQ(Run("font missing " + image + " --file " + Q("empty.txt") + " --json", &json), 0);
    EXPECT_EQ(CheckJson(json, "assert r=={'characters': 0, 'missing': [], 'notGb2312': []}, r"), 0) << json;
}

TEST_F(FontTextCli, MissingTroubleIsTwo) {
    // The two-byte mark is followed by a single byte, which is not a whole UTF-16 unit.
    WriteFileBytes(dir / "odd.txt", {0xFF, 0xFE, 0x00});
    WriteFileBytes(dir / "plain.bin", ImageWithMainCode(std::vector<std::uint8_t>(9000, 0x11)));
    struct Case {
        std::string args;
        std::string message;
    };
    // Every case must exit 2 and print its message on stderr: an image with no library, unreadable
    // or absent files, and bad argument mixes.
    const std::vector<Case> cases = {
        {"font missing " + Q("plain.bin") + " 一", "no font library located in the image"},
        {"font missing " + image + " --file " + Q("odd.txt"), "UTF-16"},
        {"font missing " + image + " --file " + Q("nowhere.txt"), "nowhere.txt"},
        {"font missing " + image + " --file /dev/zero", "/dev/zero"},
        {"font missing " + Q("nowhere.bin") + " 一", "nowhere.bin"},
        {"font missing " + image, "usage"},
        {"font missing " + image + " 一 --file " + Q("odd.txt"), "usage"},
        {"font missing " + image + " 一 --frobnicate", "usage"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.args), 2) << c.args;
        EXPECT_NE(Stderr().find(c.message), std::string::npos) << c.args << ": " << Stderr();
    }
}

TEST_F(FontTextCli, RenderWritesAGreyPngOfTheLibrarysGlyphs) {
    FontLibrary record;
    ASSERT_TRUE(LocateFontLibrary(record, built.data));
    const std::u32string text = U"CCTV-1 丁一\n啊七";
    // The expected picture is drawn in process at scale 2 from the same library bytes the command
    // reads.
    const auto expected = DrawLibraryText(record, built.data, text, RasterSettings{}, 2);
    ASSERT_TRUE(expected);
    const GreyBitmap grey = TextDotsToGrey(*expected, 2);
    WriteText("text.txt", "CCTV-1 丁一\n啊七", "CP936", "");
    ASSERT_EQ(Run("font render " + image + " --file " + Q("text.txt") + " -o " + Q("t.png")), 0) << Stderr();
    // A missing character is only a warning on stderr; the render still exits 0.
    EXPECT_NE(Stderr().find("warning: 缺少 1 个字: 啊"), std::string::npos) << Stderr();
    const auto png = ReadFileBytes(dir / "t.png");
    ASSERT_GT(png.size(), 26u);
    // The PNG signature (8), the IHDR length and type (8), and width and height (4 each) put the
    // bit depth at byte 24 and the colour type at byte 25.
    EXPECT_EQ(png[24], 8);  // bit depth
    EXPECT_EQ(png[25], 0);  // colour type: grey
    ASSERT_EQ(RunCommand("ffmpeg -loglevel error -y -i " + Q("t.png") + " -f rawvideo -pix_fmt gray " + Q("t.raw")), 0);
    EXPECT_EQ(ReadFileBytes(dir / "t.raw"), grey.levels);
    // The widest line, "CCTV-1 丁一", has 7 ASCII cells of 12 and 2 library cells of 24, times scale
    // 2: (84 + 48) × 2 = 264.
    EXPECT_EQ(grey.width, (7 * 12 + 2 * 24) * 2);

    ASSERT_EQ(Run("font render " + image + " " + ShellQuote("一") + " --scale 1 -o " + Q("one.png")), 0) << Stderr();
    EXPECT_EQ(Stderr().find("warning"), std::string::npos) << Stderr();
    ASSERT_EQ(RunCommand("ffmpeg -loglevel error -y -i " + Q("one.png") + " -f rawvideo -pix_fmt gray " + Q("one.raw")), 0);
    // At scale 1 one library character is a single 24 × 24 cell, one grey byte per pixel.
    EXPECT_EQ(ReadFileBytes(dir / "one.raw").size(), 24u * 24u);

    std::string hanzi;
    for (int i = 0; i < 1300; ++i) hanzi += "一";
    // Refusals with their statuses: scale 9, output equal to the input, no output, 1300 characters
    // at scale 8, and an absent image; x.png must never appear.
    const std::vector<std::pair<std::string, int>> refused = {
        {"font render " + image + " 一 --scale 9 -o " + Q("x.png"), 2},
        {"font render " + image + " 一 -o " + image, 2},
        {"font render " + image + " 一", 2},
        {"font render " + image + " " + ShellQuote(hanzi) + " --scale 8 -o " + Q("x.png"), 1},
        {"font render " + Q("nowhere.bin") + " 一 -o " + Q("x.png"), 1},
    };
    for (const auto& [args, status] : refused) EXPECT_EQ(Run(args), status) << args << ": " << Stderr();
    EXPECT_FALSE(std::filesystem::exists(dir / "x.png"));
}

// --font-file draws the ASCII cells with that file, as the page draws them with the file the
// user picked; the library's own glyphs are the same whatever the file.
TEST_F(FontTextCli, RenderDrawsAsciiWithTheNamedFontFile) {
    FontLibrary record;
    ASSERT_TRUE(LocateFontLibrary(record, built.data));
    const std::u32string text = U"Ag 丁一";
    struct Case {
        const char* file;
        const char* png;
    };
    // Both system font files must be installed for this test to run.
    const Case cases[] = {{"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", "wqy"},
                          {"/usr/share/fonts/truetype/arphic/ukai.ttc", "ukai"}};
    std::vector<std::vector<std::uint8_t>> drawn;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RasterSettings settings;
        settings.fontFile = c.file;
        // settings.fontFile changes only how the expected picture is drawn, so each case pairs the
        // in-process drawing with the CLI output for the same file.
        const auto expected = DrawLibraryText(record, built.data, text, settings, 1);
        ASSERT_TRUE(expected) << expected.error().message;
        const std::string png = std::string(c.png) + ".png";
        const std::string raw = std::string(c.png) + ".raw";
        ASSERT_EQ(Run("font render " + image + " " + ShellQuote("Ag 丁一") + " --scale 1 --font-file " + c.file + " -o " +
                      Q(png)),
                  0)
            << Stderr();
        ASSERT_EQ(RunCommand("ffmpeg -loglevel error -y -i " + Q(png) + " -f rawvideo -pix_fmt gray " + Q(raw)), 0);
        drawn.push_back(ReadFileBytes(dir / raw));
        EXPECT_EQ(drawn.back(), TextDotsToGrey(*expected, 1).levels);
    }
    // If both files gave the same bytes, the test could not show that --font-file is used at all.
    EXPECT_NE(drawn[0], drawn[1]) << "the two files draw the same ASCII";
    // An absent font file gives status 1, names the file on stderr and writes no output.
    EXPECT_EQ(Run("font render " + image + " A --font-file " + Q("nowhere.ttf") + " -o " + Q("x.png")), 1);
    EXPECT_NE(Stderr().find("nowhere.ttf"), std::string::npos) << Stderr();
    EXPECT_FALSE(std::filesystem::exists(dir / "x.png"));
}

TEST_F(FontTextCli, ImportKeepGlyphsSaysWhatItKeptAndDrew) {
    // 阿 (B0A2) is the list's only new character and its smallest code: the map's first record stays.
    WriteFileBytes(dir / "list.txt", fixtures::Utf16ListFile(u"一三丁阿七上万"));
    std::string out;
    ASSERT_EQ(Run("font import " + image + " " + Q("list.txt") + " --keep-glyphs -o " + Q("kept.bin"), &out), 0) << Stderr();
    // Of the list's seven characters six are already held and kept, and only 阿 is drawn anew.
    EXPECT_NE(out.find("保留 6 个原有字形, 新画 1 个字形"), std::string::npos) << out;
    // Both the newly drawn 阿 and a kept 三 are found in the saved image, so nothing is missing.
    EXPECT_EQ(Run("font missing " + Q("kept.bin") + " " + ShellQuote("阿三")), 0) << Stderr();
    out.clear();
    ASSERT_EQ(Run("font import " + image + " " + Q("list.txt") + " -o " + Q("drawn.bin"), &out), 0) << Stderr();
    EXPECT_EQ(out.find("保留"), std::string::npos) << out;
    // Without --keep-glyphs every glyph is redrawn, and the two saved images must differ.
    EXPECT_NE(ReadFileBytes(dir / "kept.bin"), ReadFileBytes(dir / "drawn.bin"));
}

}  // namespace
}  // namespace zelmor
