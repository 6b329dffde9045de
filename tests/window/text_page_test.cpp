// The menu texts page: the grid lists the main code's texts, a typed text shows its bytes
// against the room and turns red with the reasons it would be refused, "写入文字" writes the
// changed rows as one undo step (a refusal writes nothing), and the PO buttons export the
// texts to the desktop and write a PO file's translated entries.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTableWidget>
#include <QTabWidget>

#include <fstream>

#include "edit/missing_glyphs.h"
#include "fixtures/menu_text_fixtures.h"
#include "window/text_page.h"
#include "window/window_fixture.h"

namespace zelmor {
namespace {

using testing::ReadFileBytes;

// ImageWithMainCode puts the main code data at 0x30080.
constexpr std::int64_t kDataStart = 0x30080;

class TextPageTest : public testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        image = Write("texts.bin", fixtures::ImageWithMenuTexts());
        ASSERT_TRUE(form->OpenImage(Q(image)));
        form->PageControl1->setCurrentWidget(form->TabSheet6);
    }
    QTableWidget* Grid() { return form->TabSheet6->TextGrid; }
    QString Cell(int row, int column) { return Grid()->item(row, column) ? Grid()->item(row, column)->text() : QString(); }
    void Type(int row, const QString& text) { Grid()->item(row, 3)->setText(text); }
    // The image's bytes at a text's place.
    std::vector<std::uint8_t> At(std::int64_t moduleOffset, std::size_t n) {
        const auto& bytes = form->Document().Bytes();
        return {bytes.begin() + kDataStart + moduleOffset, bytes.begin() + kDataStart + moduleOffset + static_cast<std::ptrdiff_t>(n)};
    }
    std::filesystem::path image;
};

TEST_F(TextPageTest, ListsTheTextsAndChecksATypedTextAsItIsTyped) {
    const auto& texts = fixtures::MenuFixtureTexts();
    ASSERT_EQ(Grid()->rowCount(), static_cast<int>(texts.size()));
    for (int row = 0; row < Grid()->rowCount(); ++row) {
        const auto& t = texts[static_cast<std::size_t>(row)];
        EXPECT_EQ(Cell(row, 0), QString::asprintf("0x%08llX", static_cast<long long>(kDataStart + t.moduleOffset)));
        EXPECT_EQ(Cell(row, 1), QString::number(t.room));
        EXPECT_EQ(Cell(row, 2), QString::fromStdString(t.text));
    }
    const struct {
        const char* typed;
        const char* room;
        bool red;
    } cases[] = {
        {"丁一 %d", "7 / 7 字节", false},
        {"七万一 %d", "9 / 7 字节", true},  // longer than the room
        {"好丁 %d", "7 / 7 字节", true},    // 好 is not in the library
        {"一丁 %s", "7 / 7 字节", true},    // another printf conversion
    };
    for (const auto& c : cases) {
        Type(0, QString::fromUtf8(c.typed));
        EXPECT_EQ(Cell(0, 1), QString::fromUtf8(c.room)) << c.typed;
        EXPECT_EQ(Grid()->item(0, 3)->foreground().color() == QColor(0xC0, 0, 0), c.red) << c.typed;
        EXPECT_EQ(Grid()->item(0, 3)->toolTip().isEmpty(), !c.red) << c.typed;
    }
    Type(0, QString());
    EXPECT_EQ(Cell(0, 1), "7");
}

TEST_F(TextPageTest, WritesTheChangedRowsAsOneStepAndNothingWhenOneIsRefused) {
    Type(1, "单菜");
    Type(2, "好下 %-8s: %%");
    form->TabSheet6->WriteTextsButton->click();
    ASSERT_FALSE(messages.empty());
    EXPECT_TRUE(messages.back().startsWith("文字未写入:\n  0x000301C0: ")) << messages.back().toStdString();
    EXPECT_EQ(form->UndoSteps(), 0);

    Type(2, QString());
    form->TabSheet6->WriteTextsButton->click();
    EXPECT_EQ(messages.back(), "已写入 1 段文字");
    EXPECT_EQ(form->UndoSteps(), 1);
    EXPECT_EQ(At(0x120, 5), (std::vector<std::uint8_t>{0xB5, 0xA5, 0xB2, 0xCB, 0x00}));  // 单菜 in GB2312
    EXPECT_EQ(Cell(1, 2), "单菜");  // the grid is filled again from the written bytes
    EXPECT_TRUE(Cell(1, 3).isEmpty());

    ASSERT_TRUE(form->Undo());
    EXPECT_EQ(At(0x120, 4), (std::vector<std::uint8_t>{0xB2, 0xCB, 0xB5, 0xA5}));
    EXPECT_EQ(Cell(1, 2), "菜单");
}

TEST_F(TextPageTest, ExportsThePoFileAndWritesItsTranslatedEntries) {
    form->TabSheet6->ExportPoButton->click();
    const auto po = desktop / "texts.po";
    ASSERT_TRUE(std::filesystem::exists(po)) << (messages.empty() ? "" : messages.back().toStdString());
    auto bytes = ReadFileBytes(po);
    std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("msgctxt \"0x00000120\"\nmsgid \"菜单\"\nmsgstr \"\""), std::string::npos) << text;

    // The translator fills one entry and marks another fuzzy: only the first is written.
    text.replace(text.find("msgid \"菜单\"\nmsgstr \"\""), 24, "msgid \"菜单\"\nmsgstr \"单菜\"");
    const std::size_t first = text.find("msgctxt \"0x00000100\"");
    text.insert(first, "#, fuzzy\n");
    text.replace(text.find("msgstr \"\"", first + 10), 9, "msgstr \"丁一 %d\"");
    const auto filled = Write("filled.po", std::vector<std::uint8_t>(text.begin(), text.end()));
    chosen.push_back(Q(filled));
    form->TabSheet6->ImportPoButton->click();
    EXPECT_EQ(messages.back(), "已写入 1 段文字") << messages.back().toStdString();
    EXPECT_EQ(At(0x120, 4), (std::vector<std::uint8_t>{0xB5, 0xA5, 0xB2, 0xCB}));
    EXPECT_EQ(Cell(0, 2), "一丁 %d");
    EXPECT_EQ(form->UndoSteps(), 1);
}

// "补字" on a library of GB2312 characters: the typed 午 and the texts' 单 菜 take the entries of
// the rarest characters no text uses, asked first; the typed text stays typed and is no longer
// red; one undo step. Declined, nothing changes.
TEST_F(TextPageTest, MissingGlyphsAddsWhatTheTextsAndTypedTextsLackAfterAsking) {
    fixtures::FontLibrarySpec spec;
    spec.hanzi = fixtures::Gb2312HanziFrom4E00();
    spec.fullMap = true;
    image = Write("gb2312.bin", fixtures::ImageWithMenuTexts(spec));
    ASSERT_TRUE(form->OpenImage(Q(image)));
    form->PageControl1->setCurrentWidget(form->TabSheet6);
    Type(1, "午单");
    ASSERT_EQ(Grid()->item(1, 3)->foreground().color(), QColor(0xC0, 0, 0));

    answers.push_back(Answer::No);
    form->TabSheet6->MissingGlyphsButton->click();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions.back().startsWith("缺少 3 个字: 午单菜\n")) << questions.back().toStdString();
    EXPECT_TRUE(questions.back().contains("丬亵亳")) << questions.back().toStdString();
    EXPECT_EQ(form->UndoSteps(), 0);

    answers.push_back(Answer::Yes);
    form->TabSheet6->MissingGlyphsButton->click();
    ASSERT_FALSE(messages.empty());
    EXPECT_TRUE(messages.back().startsWith("已补 3 个字: 午单菜\n保留 149 个原有字形, 新画 3 个字形")) << messages.back().toStdString();
    EXPECT_EQ(form->UndoSteps(), 1);
    EXPECT_EQ(Cell(1, 3), "午单");
    EXPECT_NE(Grid()->item(1, 3)->foreground().color(), QColor(0xC0, 0, 0));

    form->TabSheet6->MissingGlyphsButton->click();
    EXPECT_EQ(messages.back(), kNothingMissingText);
    ASSERT_TRUE(form->Undo());
    EXPECT_EQ(Grid()->item(1, 3)->foreground().color(), QColor(0xC0, 0, 0));
}

}  // namespace
}  // namespace zelmor
