// Text changes planned against the image's texts, and written through the document as one
// checked edit and one undo step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit/image_document.h"
#include "fixtures/menu_text_fixtures.h"
#include "fixtures/temp_dir.h"
#include "text/text_changes.h"

namespace zelmor {
namespace {

// Each text gives its conversions' kinds in order: "%%" gives none, a "*" width gives an "int"
// before its own conversion ("%5.*f" gives "int", "double"), the "l" modifier prefixes the kind
// ("l int"), and a "%" with no conversion letter gives "unknown" plus what follows it ("% " or a
// lone "%").
TEST(PrintfConversions, KindsInOrder) {
    struct Case {
        const char* text;
        std::vector<std::string> kinds;
    };
    const Case cases[] = {
        {"频道 %d / %i", {"int", "int"}},
        {"%-8s%%%u", {"char*", "unsigned"}},
        {"100%% 完成", {}},
        {"%5.*f %ld %c %p", {"int", "double", "l int", "char", "void*"}},
        {"进度 % 完成", {"unknown % "}},
        {"末尾 %", {"unknown %"}},
    };
    for (const Case& c : cases) EXPECT_EQ(PrintfConversions(c.text), c.kinds) << c.text;
    // Only the conversions are kept, joined by one space, so "%%" and the text between them drop
    // out: "%-8s: %%, %d" gives "%-8s %d".
    EXPECT_EQ(PrintfConversionsText("%-8s: %%, %d"), "%-8s %d");
}

// Opens the menu-text image before each test; dataStart is the main code's offset from the table,
// and every moduleOffset below is counted from it.
struct TextDocument : ::testing::Test {
    ImageDocument document;
    std::int64_t dataStart = 0;
    void SetUp() override {
        document.Open(FirmwareImage{fixtures::ImageWithMenuTexts(), "fw.bin"});
        dataStart = *document.Table().MainCode();
        // The refusals and the missing-character checks below depend on a located font library.
        ASSERT_TRUE(document.Font().located());
    }
    // Reads n image bytes at dataStart + moduleOffset; the range must lie inside the image for the
    // subspan.
    std::vector<std::uint8_t> At(std::int64_t moduleOffset, std::size_t n) const {
        const auto bytes = document.Bytes().subspan(static_cast<std::size_t>(dataStart + moduleOffset), n);
        return {bytes.begin(), bytes.end()};
    }
};

TEST_F(TextDocument, ListsTheFixtureTexts) {
    // The texts must match the fixture list in the same order, by offset, room and text.
    const auto texts = ReadStateTexts(document.Bytes(), document.State());
    ASSERT_TRUE(texts.has_value()) << texts.error().message;
    ASSERT_EQ(texts->texts.size(), fixtures::MenuFixtureTexts().size());
    for (std::size_t i = 0; i < texts->texts.size(); ++i) {
        EXPECT_EQ(texts->texts[i].moduleOffset, fixtures::MenuFixtureTexts()[i].moduleOffset);
        EXPECT_EQ(texts->texts[i].room, fixtures::MenuFixtureTexts()[i].room);
        EXPECT_EQ(texts->texts[i].text, fixtures::MenuFixtureTexts()[i].text);
    }
}

// One step that changes the text's room only (padded with zeros), in GB2312 as iconv writes
// it; undo gives back the exact bytes.
TEST_F(TextDocument, SetTextsIsOneCheckedStep) {
    const std::vector<std::uint8_t> before(document.Bytes().begin(), document.Bytes().end());
    const FontLibrary font = document.Font();
    // The first change gives no old text; the second gives "上下 %-8s: %%" as the old text, and its
    // new text keeps the same conversion list ("%-8s"), since "%%" is not a conversion.
    const std::vector<TextChange> changes{{"0x100", 0x100, std::nullopt, "七 %d"}, {"0x140", 0x140, "上下 %-8s: %%", "%-8s"}};
    const auto plan = document.SetTexts(changes, false, "文字");
    ASSERT_TRUE(plan.has_value()) << plan.error().message;
    ASSERT_FALSE(plan->Refused()) << plan->refusals[0].reason;
    EXPECT_EQ(document.UndoSteps(), 1);
    std::string gb;
    // The expected bytes are checked against the system's iconv so the GB2312 encoding is not only
    // the test's own claim; "%%" is printf's escape for one "%".
    ASSERT_EQ(testing::RunCommand("printf '七 %%d' | iconv -f UTF-8 -t GB2312 | od -An -tx1 | tr -d ' \\n'", &gb), 0);
    EXPECT_EQ(gb, "c6df202564");
    // Five text bytes, then zeros; 8 bytes are read, one past the room that ends before 0x107.
    EXPECT_EQ(At(0x100, 8), (std::vector<std::uint8_t>{0xC6, 0xDF, ' ', '%', 'd', 0, 0, 0}));
    // The old text "上下 %-8s: %%" is 13 GB2312 bytes (4 + 1 + 4 + 1 + 1 + 2), so the room runs from
    // 0x140 to 0x14C and all of it past "%-8s" becomes zeros.
    EXPECT_EQ(At(0x140, 14), (std::vector<std::uint8_t>{'%', '-', '8', 's', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] != document.Bytes()[i]) changed.push_back(i);
    // Every changed byte must lie in one of the two rooms, so nothing outside them is touched,
    // such as the byte that follows a room.
    for (const std::size_t i : changed) {
        const auto offset = static_cast<std::int64_t>(i) - dataStart;
        EXPECT_TRUE((offset >= 0x100 && offset < 0x107) || (offset >= 0x140 && offset < 0x14D)) << i;
    }
    // Writing texts leaves the font library as it was.
    EXPECT_EQ(document.Font(), font);
    // "七 %d" holds one double-byte character and "%-8s" none: neither is a text any more.
    EXPECT_EQ(ReadStateTexts(document.Bytes(), document.State())->texts.size(), 2u);
    ASSERT_TRUE(document.Undo().has_value());
    // The undo restores the image byte for byte.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), document.Bytes().begin(), document.Bytes().end()));
}

// Every refusal at once, nothing written, no step.
TEST_F(TextDocument, RefusalsWriteNothing) {
    // Each entry breaks one rule: 0x101 is not where a text starts, "一丁七" needs 6 bytes where the
    // room holds 4, "€" has no GB2312 form, "上下 %d" changes the conversions from "%-8s", "阿" is
    // not in the library, and 0x120 is named a second time.
    const std::vector<TextChange> changes{
        {"not a start", 0x101, std::nullopt, "一丁"},
        {"too long", 0x120, std::nullopt, "一丁七"},
        {"outside GB2312", 0x100, std::nullopt, "一€ %d"},
        {"conversions", 0x140, std::nullopt, "上下 %d"},
        {"missing", 0x160, std::nullopt, "阿丁"},
        {"twice", 0x120, std::nullopt, "单菜"},
    };
    const std::vector<std::uint8_t> before(document.Bytes().begin(), document.Bytes().end());
    const auto plan = document.SetTexts(changes, false, "文字");
    // The plan still has a value when all entries are refused, and the refusals come in entry
    // order rather than stopping at the first one.
    ASSERT_TRUE(plan.has_value());
    std::vector<std::string> entries;
    for (const TextRefusal& r : plan->refusals) entries.push_back(r.entry);
    EXPECT_EQ(entries, (std::vector<std::string>{"not a start", "too long", "outside GB2312", "conversions", "missing",
                                                 "twice"}));
    EXPECT_NE(plan->refusals[1].reason.find("6 字节"), std::string::npos) << plan->refusals[1].reason;
    EXPECT_NE(plan->refusals[1].reason.find("4 字节"), std::string::npos);
    EXPECT_NE(plan->refusals[2].reason.find("€"), std::string::npos);
    EXPECT_NE(plan->refusals[3].reason.find("%d"), std::string::npos);
    EXPECT_NE(plan->refusals[3].reason.find("%-8s"), std::string::npos);
    EXPECT_NE(plan->refusals[4].reason.find("缺少 1 个字: 阿"), std::string::npos) << plan->refusals[4].reason;
    EXPECT_NE(plan->refusals[5].reason.find("不止一次"), std::string::npos);
    EXPECT_TRUE(plan->missingCharacters);
    EXPECT_TRUE(plan->writes.empty());
    EXPECT_EQ(document.UndoSteps(), 0);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), document.Bytes().begin(), document.Bytes().end()));
}

// A character the old text holds is not missing (菜 and 单 are not in the library); an
// entry whose new text is there already is said to be written.
TEST_F(TextDocument, OldTextsCharactersAndTextsAlreadyWritten) {
    // The old text matches what the image holds at 0x120, so neither 菜 nor 单 counts as missing.
    const std::vector<TextChange> swap{{"0x120", 0x120, "菜单", "单菜"}};
    auto plan = document.SetTexts(swap, false, "文字");
    ASSERT_TRUE(plan.has_value());
    EXPECT_FALSE(plan->Refused());
    // The same swap again finds "单菜" already in place: the entry is listed in alreadyWritten
    // instead of being refused, and no second undo step is added.
    plan = document.SetTexts(swap, false, "文字");
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->alreadyWritten, (std::vector<std::string>{"0x120"}));
    EXPECT_EQ(document.UndoSteps(), 1);
    // Neither the old nor the new text there: refused, naming what the image holds.
    plan = document.SetTexts(std::vector<TextChange>{{"0x120", 0x120, "菜", "单"}}, true, "文字");
    ASSERT_TRUE(plan.has_value());
    ASSERT_EQ(plan->refusals.size(), 1u);
    EXPECT_NE(plan->refusals[0].reason.find("单菜"), std::string::npos) << plan->refusals[0].reason;
}

}  // namespace
}  // namespace zelmor
