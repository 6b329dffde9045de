/*
 * Tests for turning character list files into sorted, unique code lists: SortUniqueCodes orders
 * and de-duplicates codes, DeduplicateText picks GB2312 hanzi out of UTF-16LE text, Utf16ToCp936
 * converts text to code page 936, and the file-level calls write or export lists in a scratch
 * folder. DeduplicateText is checked against IconvHanzi, a reference built with the system iconv,
 * as well as against fixed expected codes.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/cp936.h"
#include "fixtures/character_list_files.h"
#include "fixtures/font_library_builder.h"
#include "font/character_list.h"

namespace zelmor {
namespace {

using fixtures::Utf16ListFile;

namespace fs = std::filesystem;

// The expected list, worked out with iconv one character at a time: a character counts
// when its code page 936 form is two bytes, lead B0..F7 and trail A0..FE.
std::vector<std::uint16_t> IconvHanzi(std::u16string_view text) {
    // A failed open returns (iconv_t)-1; EXPECT_NE records the failure but the function still runs
    // on.
    iconv_t cd = iconv_open("CP936", "UTF-16LE");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::vector<bool> seen(0x10000);
    for (const char16_t u : text) {
        // Each UTF-16 unit is fed alone as two little-endian bytes, so a surrogate half never
        // converts and characters beyond U+FFFF are never counted.
        char in[2] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
        unsigned char out[8];
        char* inp = in;
        char* outp = reinterpret_cast<char*>(out);
        std::size_t inLeft = 2, outLeft = sizeof out;
        // Resets the converter's shift state so a failed or partial character cannot affect the
        // next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<std::size_t>(-1)) continue;
        if (sizeof out - outLeft == 2 && out[0] >= 0xB0 && out[0] <= 0xF7 && out[1] >= 0xA0 && out[1] <= 0xFE)
            seen[u] = true;
    }
    iconv_close(cd);
    std::vector<std::uint16_t> codes;
    // Walking every 16-bit value in order yields the codes unique and in code point order, not
    // GB2312 order.
    for (std::uint32_t v = 0; v < 0x10000; ++v)
        if (seen[v]) codes.push_back(static_cast<std::uint16_t>(v));
    return codes;
}

// Each test gets its own folder under the gtest temp directory, named after the test and wiped
// before and after, so files left from earlier runs cannot change what a test finds there.
class CharacterListFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::path(::testing::TempDir()) /
                 ("zelmor_lists_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    std::vector<std::uint8_t> Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        // A missing or unreadable file yields an empty vector rather than an error.
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Always writes input.txt, so a later call replaces the earlier input instead of adding a
    // file.
    fs::path WriteInput(const std::vector<std::uint8_t>& bytes) {
        const fs::path path = folder / "input.txt";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    fs::path folder;
};

TEST(SortUniqueCodes, SortsAndDropsRepeatsAndRefusesFFFF) {
    // 0xFFFE is an ordinary code here; only 0xFFFF is refused, as the next case shows.
    const std::vector<std::uint16_t> in = {5, 0xFFFE, 0, 5, 0x4E00, 3, 0};
    const auto out = SortUniqueCodes(in);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, (std::vector<std::uint16_t>{0, 3, 5, 0x4E00, 0xFFFE}));
    EXPECT_TRUE(SortUniqueCodes({})->empty());
    const std::vector<std::uint16_t> bad = {1, 0xFFFF};
    const auto refused = SortUniqueCodes(bad);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::OutOfRange);
}

TEST(DeduplicateText, KeepsGb2312HanziAsIconvSeesThem) {
    struct Case {
        const char* name;
        std::u16string text;
        std::vector<std::uint16_t> expected;
    };
    const Case cases[] = {
        {"repeats, line break, letter", u"啊啊\r\nA", {0x554A}},
        {"no hanzi", u"abc, 123；。、\u00B7", {}},
        // "；" is A3 BB: its trail byte BB must not pair with 欲's lead byte D3 into 挥.
        {"symbol before a hanzi", u"；欲", {0x6B32}},
        {"poem", u"劝君更尽一杯酒；欲穷千里目，更上一层楼。", {}},
        {"code point order, not GB2312 order", u"啊一", {0x4E00, 0x554A}},
        {"outside GB2312 and without a form", u"丂\U0001F600齐龙", {0x9F50, 0x9F99}},
        {"text ends at the first zero", std::u16string(u"吧") + u'\0' + u"把", {0x5427}},
    };
    for (const Case& c : cases) {
        const auto codes = DeduplicateText(Utf16ListFile(c.text));
        ASSERT_TRUE(codes) << c.name;
        // With no zero in the text, find returns npos and substr keeps the whole string.
        const std::u16string untilZero = c.text.substr(0, c.text.find(u'\0'));
        EXPECT_EQ(*codes, IconvHanzi(untilZero)) << c.name;
        // An empty expected list means the case is checked against iconv only.
        if (!c.expected.empty()) {
            EXPECT_EQ(*codes, c.expected) << c.name;
        }
    }
    const auto poem = DeduplicateText(Utf16ListFile(u"劝君更尽一杯酒；欲穷千里目，更上一层楼。"));
    ASSERT_TRUE(poem);
    EXPECT_NE(std::find(poem->begin(), poem->end(), 0x6B32), poem->end());  // 欲 kept
    EXPECT_EQ(std::find(poem->begin(), poem->end(), 0x6325), poem->end());  // 挥 not added
    // The poem holds 17 hanzi; 更 and 一 each appear twice, leaving 15 distinct codes.
    EXPECT_EQ(poem->size(), 15u);  // 更 twice
    // An odd last byte is ignored.
    auto odd = Utf16ListFile(u"啊");
    // The list file is now an odd number of bytes long.
    odd.push_back(0xB0);
    EXPECT_EQ(*DeduplicateText(odd), std::vector<std::uint16_t>{0x554A});
}

TEST(DeduplicateText, RefusesTextsWithoutTheLittleEndianMark) {
    // No byte order mark, a big-endian mark, a single byte and an empty file are all refused with
    // the same message.
    for (const auto& bytes : {Utf16ListFile(u"啊", false), std::vector<std::uint8_t>{0xFE, 0xFF, 0x55, 0x4A},
                              std::vector<std::uint8_t>{0xFF}, std::vector<std::uint8_t>{}}) {
        const auto r = DeduplicateText(bytes);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, kNotUnicodeTextMessage);
    }
}

TEST(Cp936, WindowsFormsAndOneQuestionMarkPerCharacter) {
    EXPECT_EQ(Utf16ToCp936(u"\u00B7"), (std::vector<std::uint8_t>{0xA1, 0xA4}));  // code page 936, not GB2312
    EXPECT_EQ(Utf16ToCp936(u"\u2014"), (std::vector<std::uint8_t>{0xA1, 0xAA}));
    // The emoji (a surrogate pair) and U+0E01, which has no code page 936 form, each become a
    // single '?'.
    EXPECT_EQ(Utf16ToCp936(u"a\U0001F600\u0E01b"), (std::vector<std::uint8_t>{'a', '?', '?', 'b'}));
}

TEST_F(CharacterListFiles, DeduplicatedListGoesToItsCountedName) {
    const auto one = DeduplicateCharacterList(WriteInput(Utf16ListFile(u"啊啊\r\nA")), folder);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->path, folder / fs::u8path("汉字去重复1字.txt"));
    EXPECT_EQ(one->count, 1u);
    // Output is the FF FE mark followed by U+554A in little-endian order.
    EXPECT_EQ(Read(one->path), (std::vector<std::uint8_t>{0xFF, 0xFE, 0x4A, 0x55}));

    const auto none = DeduplicateCharacterList(WriteInput(Utf16ListFile(u"ABC")), folder);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->path, folder / fs::u8path("汉字去重复0字.txt"));
    // A list with no hanzi still gets the byte order mark.
    EXPECT_EQ(Read(none->path), (std::vector<std::uint8_t>{0xFF, 0xFE}));

    const auto refused = DeduplicateCharacterList(WriteInput({0xFE, 0xFF, 0x55, 0x4A}), folder);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, kNotUnicodeTextMessage);
    // The refused input wrote no list, so the folder holds input.txt and the two lists written
    // above.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 3);  // input and two lists

    EXPECT_FALSE(DeduplicateCharacterList(folder / "missing.txt", folder));
    // A missing output folder makes the call fail rather than be created.
    EXPECT_FALSE(DeduplicateCharacterList(WriteInput(Utf16ListFile(u"啊")), folder / "no" / "such"));
}

TEST_F(CharacterListFiles, ExportWritesTheCodeTableAsStored) {
    fixtures::FontLibrarySpec spec;
    spec.symbols = fixtures::FontSymbols::Diamond;
    const auto built = fixtures::BuildFontLibrary(spec);
    FontLibrary lib;
    ASSERT_TRUE(LocateFontLibrary(lib, built.data));
    const auto path = ExportCharacterList(lib, built.data, folder / fs::u8path(kCharacterListFileName));
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, folder / fs::u8path("中六Zelmor汉字.txt"));
    const auto bytes = Read(*path);
    // Two bytes of byte order mark, then two bytes per code in the code table.
    ASSERT_EQ(bytes.size(), 2 + 2 * built.codes.size());
    EXPECT_EQ(bytes, CharacterListBytes(built.codes));
    // Nothing located: nothing written.
    const auto none = ExportCharacterList(FontLibrary{}, built.data, folder / "x");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().code, ErrorCode::NotFound);
    EXPECT_FALSE(fs::exists(folder / "x"));
}

}  // namespace
}  // namespace zelmor
