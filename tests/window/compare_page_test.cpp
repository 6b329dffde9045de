// The comparison page "固件对比": the open image against a picked one, statuses in colour,
// the first differing bytes of a changed module on a double click.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include "fixtures/compared_images.h"
#include "fixtures/image_builder.h"
#include "fixtures/temp_dir.h"
#include "window/window_fixture.h"

namespace zelmor {
namespace {

using testing::ComparedImageModules;
using testing::WriteFileBytes;

struct ComparePageTest : testing::WindowFixture {
    void SetUp() override {
        WindowFixture::SetUp();
        std::filesystem::create_directories(files);
        WriteFileBytes(files / "a.bin", BuildImage(ComparedImageModules()));
        WriteFileBytes(files / "b.bin", BuildImage(testing::EditedComparedModules({.plainOffset = 700, .packedOffset = 3000, .mode = 1})));
    }
    QString Path(const char* name) { return QString::fromStdString((files / name).string()); }
    QTableWidget* Grid() { return form->findChild<QTableWidget*>("StringGrid3"); }
    QString Cell(int row, int column) {
        const QTableWidgetItem* item = Grid()->item(row, column);
        return item ? item->text() : QString();
    }
};

TEST_F(ComparePageTest, GridShowsEachModulesStatusInColour) {
    ASSERT_TRUE(form->OpenImage(Path("a.bin")));
    chosen.push_back(Path("b.bin"));
    form->findChild<QPushButton*>("Button11")->click();
    ASSERT_EQ(Grid()->rowCount(), 9);
    for (int row = 0; row < 9; ++row) {
        const QString name = Cell(row, 0);
        const bool edited = name == "channels" || name == "resource" || name == "setting";
        EXPECT_EQ(Cell(row, 3), edited ? "已改变" : "相同") << name.toStdString();
        EXPECT_EQ(Grid()->item(row, 0)->background().color(),
                  ComparePage::CompareStatusColour(edited ? ModuleDiffStatus::Changed : ModuleDiffStatus::Same));
    }
    EXPECT_EQ(Cell(3, 0), "channels");
    EXPECT_EQ(Cell(3, 4), "1");
    EXPECT_EQ(Cell(3, 5), "0x000002BC");
    EXPECT_EQ(Cell(4, 5), "0x00000BB8");
    EXPECT_EQ(form->findChild<QLineEdit*>("Edit17")->text(), "b.bin");
    auto* memo = form->findChild<QPlainTextEdit*>("Memo2");
    EXPECT_TRUE(memo->toPlainText().contains("画面设置: 模式 0 -> 1, 停留时间 5 -> 5")) << memo->toPlainText().toStdString();

    // The packed module's first differing bytes, unpacked, from both images.
    const auto content = ComparedImageModules()[testing::kComparedPacked].data;
    emit Grid()->cellDoubleClicked(4, 0);
    const QString shown = memo->toPlainText();
    const auto hex = [](std::uint8_t byte) { return QString("%1").arg(byte, 2, 16, QChar('0')).toUpper(); };
    EXPECT_TRUE(shown.contains("0x00000BB8")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("A: " + hex(content[3000]) + " " + hex(content[3001]))) << shown.toStdString();
    EXPECT_TRUE(shown.contains("B: " + hex(content[3000] ^ 0xFF) + " " + hex(content[3001]))) << shown.toStdString();
}

TEST_F(ComparePageTest, TheSameImageAndRefusedFiles) {
    ASSERT_TRUE(form->OpenImage(Path("a.bin")));
    ASSERT_TRUE(form->TabSheet5->CompareWith(Path("a.bin")));
    for (int row = 0; row < Grid()->rowCount(); ++row) EXPECT_EQ(Cell(row, 3), "相同");
    EXPECT_EQ(form->findChild<QPlainTextEdit*>("Memo2")->toPlainText(), "两个固件相同");

    WriteFileBytes(files / "text.txt", std::vector<std::uint8_t>(1000, 'x'));
    EXPECT_FALSE(form->TabSheet5->CompareWith(Path("text.txt")));
    EXPECT_EQ(Grid()->rowCount(), 0);
    ASSERT_FALSE(messages.empty());
    EXPECT_TRUE(messages.back().startsWith("不是固件文件")) << messages.back().toStdString();

    // Opening another image clears the comparison made for the previous one.
    ASSERT_TRUE(form->TabSheet5->CompareWith(Path("b.bin")));
    ASSERT_TRUE(form->OpenImage(Path("b.bin")));
    EXPECT_EQ(Grid()->rowCount(), 0);
}

// The page compares the open image as it is: after an edit it compares again when it is
// shown, or at once when it is the page shown; edits on other pages compare nothing.
TEST_F(ComparePageTest, AnEditIsComparedWhenThePageIsShown) {
    using testing::kComparedPlain;
    ASSERT_TRUE(form->OpenImage(Path("a.bin")));
    form->PageControl1->setCurrentWidget(form->TabSheet5);
    ASSERT_TRUE(form->TabSheet5->CompareWith(Path("b.bin")));
    ASSERT_EQ(Cell(kComparedPlain, 3), "已改变");
    const int made = form->TabSheet5->ComparisonsMade();

    // On the module page: the picked file's "channels" imported, undone and redone.
    form->PageControl1->setCurrentIndex(0);
    const auto picked = testing::EditedComparedModules({.plainOffset = 700, .packedOffset = 3000, .mode = 1});
    WriteFileBytes(files / "channels", picked[kComparedPlain].data);
    chosen.push_back(Path("channels"));
    form->SelectGridRow(kComparedPlain + 1);
    form->SetDateClick();
    ASSERT_EQ(messages.back(), "已导入到:channels");
    ASSERT_TRUE(form->Undo());
    ASSERT_TRUE(form->Redo());
    EXPECT_EQ(form->TabSheet5->ComparisonsMade(), made);
    EXPECT_EQ(Cell(kComparedPlain, 3), "已改变");

    // Shown again: the data is the picked file's, only the CRC waits for the save.
    form->PageControl1->setCurrentWidget(form->TabSheet5);
    EXPECT_EQ(form->TabSheet5->ComparisonsMade(), made + 1);
    EXPECT_EQ(Cell(kComparedPlain, 3), "仅校验不同");
    emit Grid()->cellDoubleClicked(kComparedPlain, 0);
    EXPECT_TRUE(form->findChild<QPlainTextEdit*>("Memo2")->toPlainText().contains("数据相同"));

    // Turning away and back without an edit compares nothing.
    form->PageControl1->setCurrentIndex(0);
    form->PageControl1->setCurrentWidget(form->TabSheet5);
    EXPECT_EQ(form->TabSheet5->ComparisonsMade(), made + 1);

    // An undo while the page is shown compares at once.
    ASSERT_TRUE(form->Undo());
    EXPECT_EQ(form->TabSheet5->ComparisonsMade(), made + 2);
    EXPECT_EQ(Cell(kComparedPlain, 3), "已改变");
}

}  // namespace
}  // namespace zelmor
