/*
 * Tests the inspector's helpers. They convert between a character and its hex code with zone and
 * position, apply the three scroll bars and the font dialog to RasterSettings, and tell which dot
 * grid cells count as ink. The code box acts only on four hex digits. Codes on the grid that hold
 * no character return NotFound errors.
 */
#include <gtest/gtest.h>

#include "font/inspector.h"

namespace zelmor {
namespace {

TEST(Inspector, CharacterToCodeZoneAndPosition) {
    struct Case {
        const char* character;
        const char* code;
        const char* zone;
        const char* position;
    };
    // Zone and position are each byte minus 0xA0, kept to one byte: B0 A1 gives 10 and 01, while
    // 41 42 wraps to 0x41 - 0xA0 + 0x100 = A1, and to A2. Only the first two bytes count, so the
    // two-character text reads as its first character.
    for (const Case c : {Case{"啊", "B0A1", "10", "01"}, Case{"海", "BAA3", "1A", "03"}, Case{"AB", "4142", "A1", "A2"},
                         Case{"海洋", "BAA3", "1A", "03"}}) {
        const auto got = CodeOfCharacterText(c.character);
        ASSERT_TRUE(got) << c.character;
        EXPECT_EQ(*got, (CharacterCode{c.code, c.zone, c.position})) << c.character;
    }
    // Text shorter than two bytes has no code and fails.
    EXPECT_FALSE(CodeOfCharacterText(""));
    EXPECT_FALSE(CodeOfCharacterText("A"));
}

TEST(Inspector, CodeToCharacter) {
    struct Case {
        const char* typed;
        bool acts;
        const char* character;
    };
    // Only exactly four hex digits act, in either case; shorter or longer input succeeds with no
    // character. 0041 gives an empty character, while 4100 gives A.
    for (const Case c : {Case{"B0A1", true, "啊"}, Case{"b0a1", true, "啊"}, Case{"4142", true, "AB"},
                         Case{"0041", true, ""}, Case{"4100", true, "A"}, Case{"BAA", false, ""},
                         Case{"BAA31", false, ""}, Case{"", false, ""}}) {
        const auto got = CharacterOfCode(c.typed);
        ASSERT_TRUE(got) << c.typed;
        EXPECT_EQ(got->has_value(), c.acts) << c.typed;
        if (c.acts) {
            EXPECT_EQ(**got, c.character) << c.typed;
        }
    }
    for (const char* bad : {"BAAG", "-123", "12 3"}) {
        const auto got = CharacterOfCode(bad);
        ASSERT_FALSE(got) << bad;
        // Input that is not hex is reported as integer text with 0x in front.
        EXPECT_EQ(got.error().message, std::string("'0x") + bad + "' is not a valid integer value");
    }
    // Codes of the grid that hold no character are told, never shown as a replacement
    // character whose code would read 3F3F.
    for (const char* empty : {"D7FA", "d7fe", "AAA1", "FEFE", "A1FF"}) {
        const auto got = CharacterOfCode(empty);
        ASSERT_FALSE(got) << empty;
        EXPECT_EQ(got.error().code, ErrorCode::NotFound) << empty;
        EXPECT_NE(got.error().message.find("没有对应的字符"), std::string::npos) << empty;
    }
    EXPECT_TRUE(CharacterOfCode("D7F9"));  // 座, the last character of row 55
    // The code 0041 empties the character box: its change then leaves the other boxes.
    EXPECT_FALSE(CodeOfCharacterText(**CharacterOfCode("0041")));
    EXPECT_FALSE(CodeOfCharacterText(**CharacterOfCode("4100")));
}

TEST(Inspector, ScrollBarsFontChoiceAndCells) {
    RasterSettings s;
    // The window starts each bar where the default settings stand.
    EXPECT_EQ(ScrollBarRangeOf(InspectorScrollBar::ScrollBar1).start, s.offsetY);
    EXPECT_EQ(ScrollBarRangeOf(InspectorScrollBar::ScrollBar2).start, s.offsetX);
    EXPECT_EQ(ScrollBarRangeOf(InspectorScrollBar::ScrollBar3).start, s.pointSize);
    EXPECT_EQ(s.offsetY, 7);
    EXPECT_EQ(s.offsetX, 7);
    EXPECT_EQ(s.pointSize, 18);
    ApplyScrollBar(s, InspectorScrollBar::ScrollBar1, 3);
    ApplyScrollBar(s, InspectorScrollBar::ScrollBar2, 0);
    ApplyScrollBar(s, InspectorScrollBar::ScrollBar3, 24);
    EXPECT_EQ(s.offsetY, 3);
    EXPECT_EQ(s.offsetX, 0);
    EXPECT_EQ(s.pointSize, 24);
    // Out-of-range values are not stored as given: 40 on the second bar and 2 on the third both
    // land on 12.
    ApplyScrollBar(s, InspectorScrollBar::ScrollBar2, 40);
    ApplyScrollBar(s, InspectorScrollBar::ScrollBar3, 2);
    EXPECT_EQ(s.offsetX, 12);
    EXPECT_EQ(s.pointSize, 12);
    EXPECT_EQ(ScrollBarRangeOf(InspectorScrollBar::ScrollBar3).maximum, 24);

    ApplyFontChoice(s, std::nullopt, 0, false);  // cancelled: the size still goes back
    EXPECT_EQ(s.pointSize, 18);
    EXPECT_EQ(s.fontFace, "黑体");
    s.pointSize = 20;
    // Whatever size was set before, applying a font choice puts pointSize back to 18, the default.
    ApplyFontChoice(s, std::string("楷体_GB2312"), 400, true);
    EXPECT_EQ(s.fontFace, "楷体_GB2312");
    EXPECT_EQ(s.weight, 400);
    EXPECT_TRUE(s.italic);
    EXPECT_EQ(s.pointSize, 18);

    // A cell reads as ink when its text ends with a space: " " and "x " do, while "" and " x" do
    // not.
    EXPECT_TRUE(DotCellIsInk(" "));
    EXPECT_TRUE(DotCellIsInk("x "));
    EXPECT_FALSE(DotCellIsInk(""));
    EXPECT_FALSE(DotCellIsInk(" x"));
}

}  // namespace
}  // namespace zelmor
