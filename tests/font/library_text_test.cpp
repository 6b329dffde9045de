// A text against the font library: its decoding in the three encodings a user hands over,
// the characters the library holds (its code table alone), and those outside GB2312. Code
// page 936 is checked against iconv, not against our own converter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp936.h"
#include "common/text_decode.h"
#include "fixtures/font_library_builder.h"
#include "fixtures/temp_dir.h"
#include "font/library_text.h"

namespace zelmor {
namespace {

using testing::ReadFileBytes;
using testing::RunCommand;
using testing::ShellQuote;
using testing::TempDir;
using testing::WriteFileBytes;

// `utf8` converted by the iconv program to `encoding`.
std::vector<std::uint8_t> Iconv(const std::string& utf8, const std::string& encoding) {
    // Writes the UTF-8 to a temporary file and runs iconv with shell redirection. A nonzero exit
    // is only recorded, and whatever the output file holds is still returned.
    TempDir dir;
    WriteFileBytes(dir / "in", std::vector<std::uint8_t>(utf8.begin(), utf8.end()));
    EXPECT_EQ(RunCommand("iconv -f UTF-8 -t " + encoding + " " + ShellQuote((dir / "in").string()) + " > " +
                         ShellQuote((dir / "out").string())),
              0)
        << encoding;
    return ReadFileBytes(dir / "out");
}

// Copies the string's bytes unchanged, without a terminator.
std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// mark is taken by value and returned with rest appended, so the byte-order mark comes first.
std::vector<std::uint8_t> WithMark(std::vector<std::uint8_t> mark, const std::vector<std::uint8_t>& rest) {
    mark.insert(mark.end(), rest.begin(), rest.end());
    return mark;
}

TEST(TextDecode, TheThreeEncodingsGiveTheSameCharacters) {
    // The text mixes ASCII, CRLF, BMP hanzi and U+20000. U+20000 needs a surrogate pair in UTF-16
    // and four bytes in UTF-8.
    const std::string text = "CCTV-1 综合\r\n一丁啊𠀀";
    const std::u32string expected = U"CCTV-1 综合\r\n一丁啊𠀀";
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        TextEncoding encoding;
    };
    // Each UTF-16 case carries its byte-order mark, and the reported encoding must follow that
    // mark. UTF-8 gives Utf8 with or without its mark.
    const std::vector<Case> cases = {
        {"UTF-8", Bytes(text), TextEncoding::Utf8},
        {"UTF-8 with its mark", WithMark({0xEF, 0xBB, 0xBF}, Bytes(text)), TextEncoding::Utf8},
        {"UTF-16 little-endian", WithMark({0xFF, 0xFE}, Iconv(text, "UTF-16LE")), TextEncoding::Utf16LittleEndian},
        {"UTF-16 big-endian", WithMark({0xFE, 0xFF}, Iconv(text, "UTF-16BE")), TextEncoding::Utf16BigEndian},
    };
    for (const Case& c : cases) {
        const auto decoded = DecodeText(c.bytes);
        ASSERT_TRUE(decoded) << c.what << ": " << decoded.error().message;
        EXPECT_EQ(decoded->characters, expected) << c.what;
        EXPECT_EQ(decoded->encoding, c.encoding) << c.what;
    }
    // Code page 936 cannot hold U+20000; the rest comes back whole.
    const std::string gbText = "CCTV-1 综合\r\n一丁啊€";
    // These bytes have no mark, and DecodeText is expected to report them as code page 936.
    const auto gb = DecodeText(Iconv(gbText, "CP936"));
    ASSERT_TRUE(gb) << gb.error().message;
    EXPECT_EQ(gb->encoding, TextEncoding::Cp936);
    EXPECT_EQ(gb->characters, U"CCTV-1 综合\r\n一丁啊€");
}

TEST(TextDecode, DamagedTextIsRefusedNamingThePlace) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // D2 BB is a code page 936 pair and 41 is 'A', so the data fails only at the final 0xFF.
    const std::vector<Case> cases = {
        {"UTF-16 of an odd length", {0xFF, 0xFE, 0x00, 0x4E, 0x41}},
        {"a lone high surrogate", {0xFF, 0xFE, 0x00, 0xD8, 0x41, 0x00}},
        {"a lone low surrogate (big-endian)", {0xFE, 0xFF, 0xDC, 0x00}},
        {"neither UTF-8 nor code page 936", {0xD2, 0xBB, 0x41, 0xFF}},
    };
    for (const Case& c : cases) {
        const auto decoded = DecodeText(c.bytes);
        ASSERT_FALSE(decoded) << c.what;
        EXPECT_EQ(decoded.error().code, ErrorCode::CorruptData) << c.what;
    }
    // 0xFF sits at zero-based offset 3, so the message counts bytes from zero.
    EXPECT_NE(DecodeText(std::vector<std::uint8_t>{0xD2, 0xBB, 0x41, 0xFF}).error().message.find("第 3 字节"),
              std::string::npos);
    // Empty input decodes successfully.
    EXPECT_TRUE(DecodeText({}));
}

TEST(TextDecode, Utf8IsStrict) {
    EXPECT_TRUE(IsValidUtf8(Bytes("一 A 𠀀")));
    for (const std::vector<std::uint8_t>& bad : std::vector<std::vector<std::uint8_t>>{
             {0xC0, 0x80},              // overlong
             {0xED, 0xA0, 0x80},        // a surrogate
             {0xF4, 0x90, 0x80, 0x80},  // past U+10FFFF
             {0xE4, 0xB8},              // cut short
             {0xB0, 0xA1}})             // code page 936 "啊"
        EXPECT_FALSE(IsValidUtf8(bad));
}

// A character is GB2312 when iconv's code page 936 form is two bytes, lead A1..F7, trail A1..FE.
TEST(LibraryText, Gb2312AsIconvEncodesIt) {
    for (const std::string c : {"一", "啊", "丂", "€", "①", "é", "。", "亖", "兀", "Ａ"}) {
        const auto gb = Iconv(c, "CP936");
        // The expectation is derived from iconv's bytes, not from a list. 啊 comes out as B0 A1, so
        // it counts as GB2312; any one-byte or four-byte form does not.
        const bool expected = gb.size() == 2 && gb[0] >= 0xA1 && gb[0] <= 0xF7 && gb[1] >= 0xA1 && gb[1] <= 0xFE;
        const auto decoded = DecodeText(Bytes(c));
        ASSERT_TRUE(decoded && decoded->characters.size() == 1) << c;
        EXPECT_EQ(IsGb2312Character(decoded->characters[0]), expected) << c;
    }
    // Plain ASCII and U+20000 are never GB2312.
    EXPECT_FALSE(IsGb2312Character(U'A'));
    EXPECT_FALSE(IsGb2312Character(0x20000));
}

// SetUp builds the default library and locates it. An ASSERT failure there skips the test body.
struct HeldLibrary : ::testing::Test {
    fixtures::BuiltFontLibrary built = fixtures::BuildFontLibrary({});
    FontLibrary record;
    void SetUp() override { ASSERT_TRUE(LocateFontLibrary(record, built.data)); }
};

TEST_F(HeldLibrary, MissingCharactersEachOnceInOrderOfFirstAppearance) {
    const auto held = HeldCharacters::Read(record, built.data);
    ASSERT_TRUE(held) << held.error().message;
    // The builder's code table: U+4E00 .. U+4E95 and the closing pair U+9F50 U+9F99.
    EXPECT_EQ(held->IndexOf(U'一'), 0);
    // U+4E95 - U+4E00 = 0x95 = 149. The closing pair follows at 150 and 151, which puts U+9F99 at
    // 151.
    EXPECT_EQ(held->IndexOf(0x4E95), 149);
    EXPECT_EQ(held->IndexOf(0x9F99), 151);
    EXPECT_FALSE(held->Holds(U'啊'));
    struct Case {
        const char* what;
        std::u32string text;
        std::int64_t characters;
        std::u32string missing;
        std::u32string notGb2312;
    };
    // characters counts distinct characters, skipping ASCII and whitespace (U+3000 and U+00A0
    // included). "阿一啊阿 CCTV 丁啊" gives 阿一啊丁, which is 4. 亖 (U+4E96, just past the held range) lands
    // in notGb2312 rather than missing, and the held 丂 is in neither list.
    const std::vector<Case> cases = {
        {"empty", U"", 0, U"", U""},
        {"ASCII and whitespace only", U"CCTV-1 \t\r\n\u3000\u00A0", 0, U"", U""},
        {"all held", U"一丁丂一", 3, U"", U""},
        {"repeats and order", U"阿一啊阿 CCTV 丁啊", 4, U"阿啊", U""},
        {"outside GB2312, held or not", U"丂亖𠀀亖啊", 4, U"啊", U"亖𠀀"},
    };
    for (const Case& c : cases) {
        const MissingCharacters report = FindMissingCharacters(*held, c.text);
        EXPECT_EQ(report.characters, c.characters) << c.what;
        EXPECT_EQ(report.missing, c.missing) << c.what;
        EXPECT_EQ(report.notGb2312, c.notGb2312) << c.what;
        // Complete holds only when both lists are empty.
        EXPECT_EQ(report.Complete(), c.missing.empty() && c.notGb2312.empty()) << c.what;
    }
    const MissingCharacters report = FindMissingCharacters(*held, U"阿𠀀一");
    EXPECT_EQ(MissingCharactersJson(report), Json::parse("{\"characters\": 3, \"missing\": [\"阿\"], \"notGb2312\": [\"𠀀\"]}"));
    // The count is passed apart from the list. With 0 and an empty list, the part after the colon
    // is dropped.
    EXPECT_EQ(MissingCountText(3, U"阿啊吖"), "缺少 3 个字: 阿啊吖");
    EXPECT_EQ(MissingCountText(0, U""), "缺少 0 个字");
}

TEST_F(HeldLibrary, ACodeTableOutsideTheDataIsReportedNotRead) {
    FontLibrary damaged = record;
    // A charCount equal to the data size makes the code table run far past the end. It is reported
    // as OutOfRange instead of being read, and a default record is refused as well.
    damaged.charCount = static_cast<std::int32_t>(built.data.size());
    const auto held = HeldCharacters::Read(damaged, built.data);
    ASSERT_FALSE(held);
    EXPECT_EQ(held.error().code, ErrorCode::OutOfRange);
    EXPECT_FALSE(HeldCharacters::Read(FontLibrary{}, built.data));
}

}  // namespace
}  // namespace zelmor
