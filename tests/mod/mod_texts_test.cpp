// What both front ends make of a mod's title, note and file name, and of a mod that could
// not be made: the same cuts and lines for the window and the page.
#include <gtest/gtest.h>

#include <string>

#include "mod/mod_create.h"
#include "mod/mod_texts.h"
#include "picture/picture_size_advice.h"

namespace zelmor {
namespace {

TEST(ModTexts, TitleAndNoteAreCutOnWholeCharacters) {
    // 300 three-byte characters: 200 are kept, never a broken one.
    std::string title;
    for (int i = 0; i < 300; ++i) title += "标";
    EXPECT_EQ(ModTitleText(title), title.substr(0, 600));
    EXPECT_EQ(ModTitleText("short"), "short");
    // A four-byte character at the cut stays whole or goes whole.
    const std::string mixed = std::string(199, 'a') + "\xF0\x9F\x98\x80" + "b";
    EXPECT_EQ(ModTitleText(mixed), mixed.substr(0, 203));
    EXPECT_EQ(ModNoteText(std::string(2500, 'n')).size(), 2000u);
}

TEST(ModTexts, FileStemIsTheNameBeforeItsLastDot) {
    const struct {
        const char* name;
        const char* stem;
    } cases[] = {{"fw.bin", "fw"}, {"a.b.c", "a.b"}, {"fw", "fw"}, {".bin", ""}, {"固件.bin", "固件"}};
    for (const auto& c : cases) EXPECT_EQ(ModFileStem(c.name), c.stem) << c.name;
}

TEST(ModTexts, NothingToRecordListsWhatTheModDoesNotCarry) {
    const std::string message = std::string(kNothingToRecordMessage) + "\n  模块 \"logo\" 的 5 字节数据改变不在改版包中 \r\n\tsecond";
    EXPECT_EQ(NoModText(message, kNothingSinceOpenText),
              std::string(kNothingSinceOpenText) +
                  "\n改版包不携带的差异:\n  模块 \"logo\" 的 5 字节数据改变不在改版包中\n  second");
    EXPECT_EQ(NoModText(kNothingToRecordMessage, kNothingBetweenText), kNothingBetweenText);
    EXPECT_EQ(NoModText("damaged image", kNothingSinceOpenText), "无法生成改版包:\ndamaged image");
}

TEST(PictureSizeField, ReadsTheLeadingDigits) {
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {{"640", 640}, {"", 0}, {"12ab3", 12}, {"x5", 0}, {"99999999999", 2147483647}, {"７２０", 0}};
    for (const auto& c : cases) EXPECT_EQ(SizeFieldNumber(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace zelmor
