// The one rule that finds the main code's texts, as a table of small main codes; the
// font library's bytes and a packed main code.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fixtures/font_library_builder.h"
#include "fixtures/image_builder.h"
#include "fixtures/temp_dir.h"
#include "font/font_library.h"
#include "image/module_table.h"
#include "text/menu_texts.h"

namespace zelmor {
namespace {

using namespace std::string_view_literals;

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// GB2312 forms: 菜 B2CB, 单 B5A5, 主 D6F7; A2A1 is a character of code page 936 (GBK) that
// GB2312 does not define (iconv -f GB2312 refuses it, RuleAgreesWithIconv).
struct RuleCase {
    const char* name;
    std::string_view data;
    std::vector<std::pair<std::int64_t, std::string>> texts;  // module offset, UTF-8
};

TEST(MenuTextRule, FindsExactlyTheTextsOfTheTable) {
    const RuleCase cases[] = {
        {"at the data's start and end", "\xB2\xCB\xB5\xA5\0\x01\x02\0\xD6\xF7\xB2\xCB\xB5\xA5\0"sv,
         {{0, "菜单"}, {8, "主菜单"}}},
        {"ASCII and printf conversions between", "\x7F\0CH %d: \xB2\xCB\xB5\xA5 %-8s!\0"sv, {{2, "CH %d: 菜单 %-8s!"}}},
        {"no zero behind: not terminated", "\0\xB2\xCB\xB5\xA5"sv, {}},
        {"ASCII alone is no text", "\0Main menu\0"sv, {}},
        {"one double-byte character is not enough", "\0\xB2\xCB Menu\0"sv, {}},
        {"a pair GB2312 does not define drops the whole string", "\0\xB2\xCB\xB5\xA5\xA2\xA1\xD6\xF7\xB2\xCB\0"sv, {}},
        {"a control byte drops the whole string", "\0\xB2\xCB\xB5\xA5\n\xD6\xF7\xB2\xCB\0"sv, {}},
        {"a lead byte without its trail", "\0\xB2\xCB\xB5\xA5\xD6\0"sv, {}},
        {"a byte before the string that is not zero", "\x01\xB2\xCB\xB5\xA5\0\0\xD6\xF7\xB2\xCB\0"sv, {{7, "主菜"}}},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto data = Bytes(c.data);
        std::vector<std::pair<std::int64_t, std::string>> found;
        for (const MenuText& t : FindMenuTexts(data, FontLibrary{})) found.emplace_back(t.moduleOffset, t.text);
        EXPECT_EQ(found, c.texts);
    }
    // The room is the byte length, the zero not counted.
    const auto data = Bytes("\0CH %d: \xB2\xCB\xB5\xA5\0"sv);
    const auto texts = FindMenuTexts(data, FontLibrary{});
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].room, 11);
}

// The pair the table drops is one iconv's GB2312 refuses and its CP936 takes.
TEST(MenuTextRule, RuleAgreesWithIconv) {
    EXPECT_NE(testing::RunCommand("printf '\\242\\241' | iconv -f GB2312 -t UTF-8 >/dev/null 2>&1"), 0);
    EXPECT_EQ(testing::RunCommand("printf '\\242\\241' | iconv -f CP936 -t UTF-8 >/dev/null 2>&1"), 0);
    std::string utf8;
    ASSERT_EQ(testing::RunCommand("printf '\\262\\313\\265\\245\\326\\367' | iconv -f GB2312 -t UTF-8", &utf8), 0);
    const auto data = Bytes("\0\xB2\xCB\xB5\xA5\xD6\xF7\0"sv);
    const auto texts = FindMenuTexts(data, FontLibrary{});
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, utf8);
}

// Texts that lie in the library's code table, glyph data or map records (or whose zero
// does) are the library's bytes, never texts.
TEST(MenuTextRule, FontLibraryBytesAreNeverListed) {
    const auto data = Bytes("\0\xB2\xCB\xB5\xA5\0\xD6\xF7\xB2\xCB\0\xB5\xA5\xB2\xCB\0\xD6\xF7\xB5\xA5\0\xB2\xCB\xD6\xF7\0"sv);
    // Texts at 1, 6, 11, 16, 21 (each 4 bytes and a zero).
    FontLibrary font;
    font.standardLayout = true;
    font.charCount = 1;
    font.codeTableStart = 7;   // [7, 9): inside the text at 6
    font.glyphDataStart = 15;  // [15, 87) runs past the data: the terminating zero of the text at 11, and all behind
    font.mapTable = -1;
    std::vector<std::int64_t> offsets;
    for (const MenuText& t : FindMenuTexts(data, font)) offsets.push_back(t.moduleOffset);
    EXPECT_EQ(offsets, (std::vector<std::int64_t>{1}));
    font.glyphDataStart = 30;
    font.mapTable = 21;  // the map records: [21, 25)
    offsets.clear();
    for (const MenuText& t : FindMenuTexts(data, font)) offsets.push_back(t.moduleOffset);
    EXPECT_EQ(offsets, (std::vector<std::int64_t>{1, 11, 16}));
}

// A built library (trimmed, with its map) with texts before and behind it: the texts and
// nothing of the library.
TEST(MenuTextRule, TextsAroundALocatedLibrary) {
    fixtures::FontLibrarySpec spec;
    auto built = fixtures::BuildFontLibrary(spec);
    const auto before = Bytes("\0\xB2\xCB\xB5\xA5\0"sv);
    std::copy(before.begin(), before.end(), built.data.begin() + 100);
    // In the bytes between the glyph data's room and the map records.
    const auto behind = Bytes("\0\xD6\xF7\xB2\xCB\xB5\xA5\0"sv);
    ASSERT_GT(built.mapTable, built.roomStart + spec.freeRoom + 40);
    const std::int64_t behindAt = built.mapTable - 40 + 1;
    std::copy(behind.begin(), behind.end(), built.data.begin() + built.mapTable - 40);
    FontLibrary font;
    ASSERT_TRUE(LocateFontLibrary(font, built.data));
    std::vector<std::pair<std::int64_t, std::string>> found;
    for (const MenuText& t : FindMenuTexts(built.data, font)) found.emplace_back(t.moduleOffset, t.text);
    EXPECT_EQ(found, (std::vector<std::pair<std::int64_t, std::string>>{{101, "菜单"}, {behindAt, "主菜单"}}));
}

TEST(MenuTextRule, PackedMainCodeHasNoTexts) {
    for (const bool pack : {false, true}) {
        const auto image = ImageWithMainCode(Bytes("\0\xB2\xCB\xB5\xA5\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"sv), pack);
        ModuleTable table;
        WalkModuleChain(image, table);
        const auto texts = ReadMenuTexts(image, table, FontLibrary{});
        if (!pack) {
            ASSERT_TRUE(texts.has_value()) << texts.error().message;
            ASSERT_EQ(texts->texts.size(), 1u);
            EXPECT_EQ(texts->ImageOffset(texts->texts[0]), *table.MainCode() + 1);
            continue;
        }
        ASSERT_FALSE(texts.has_value());
        EXPECT_EQ(texts.error().code, ErrorCode::Unsupported);
    }
}

}  // namespace
}  // namespace zelmor
