// After every edit the window draws its grid and title again from the walk of the bytes:
// new lengths and verdicts, an edited module marked as such, "*" while edits are unsaved.
#include <gtest/gtest.h>

#include <QTableWidget>


#include "fixtures/temp_dir.h"
#include "fixtures/image_builder.h"
#include "window/form2.h"
#include "window/window_fixture.h"

namespace zelmor {
namespace {

using testing::WriteFileBytes;

std::vector<std::uint8_t> Bytes(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> out(size);
    for (std::size_t k = 0; k < size; ++k) out[k] = static_cast<std::uint8_t>(seed + k * 7 + (k >> 4));
    return out;
}

std::vector<std::uint8_t> FourModules() {
    std::vector<ModuleSpec> m(4);
    m[0] = {{0x01, 0, 0, 0}, "bootloader", Bytes(500, 1), 0x1000};
    m[1] = {{0x03, 0x01, 0, 0}, "maincode", Bytes(1000, 2), 0x1000};
    m[2] = {{0x05, 0x02, 0, 0}, "resource", Bytes(3000, 3), 0x2000};
    m[2].pack = true;
    m[3] = {{0x0B, 0, 0, 0}, "tail", Bytes(300, 4), 0x400};
    m[3].last = true;
    return BuildImage(m);
}

class AfterEditTest : public testing::WindowFixture {
protected:
    QString Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::filesystem::create_directories(files);
        WriteFileBytes(files / name, bytes);
        return QString::fromStdString((files / name).string());
    }
    bool Starred() const { return form->windowTitle().endsWith("*"); }
};

TEST_F(AfterEditTest, TheGridFollowsTheBytesAndTheTitleShowsUnsavedEdits) {
    ASSERT_TRUE(form->OpenImage(Write("fw.bin", FourModules())));
    EXPECT_FALSE(Starred());
    EXPECT_FALSE(form->HasUnsavedEdits());
    EXPECT_EQ(form->GridCell(3, 2), "00000458");  // 1000 + 112

    // A longer file extends the plain module: the grid shows the new length and marks the
    // module as edited (its CRC is wrong only until the save), not as an error.
    form->SelectGridRow(2);
    chosen.push_back(Write("big", Bytes(2000, 9)));
    form->SetDateClick();
    EXPECT_EQ(messages.back(), "已导入到:maincode");
    EXPECT_EQ(form->GridCell(3, 2), "00000840");  // 2000 + 112
    EXPECT_EQ(form->GridCell(5, 2), "已修改,待保存");
    EXPECT_NE(form->StringGrid1->item(1, 0)->background(), form->StringGrid1->item(0, 0)->background());
    EXPECT_EQ(form->GridCell(5, 1), "CRC:正确!");
    EXPECT_TRUE(form->HasUnsavedEdits());
    EXPECT_TRUE(Starred());
    EXPECT_EQ(form->GridRow(), 2);  // the selection stays

    // A segment from another slot size is refused: nothing changes, the title keeps its "*".
    const auto before = form->Image()->bytes;
    std::vector<std::uint8_t> foreign(before.begin(), before.begin() + 0x1000);
    form->SelectGridRow(3);
    chosen.push_back(Write("foreign", foreign));
    form->SetDateAClick();
    EXPECT_EQ(form->Image()->bytes, before);
    EXPECT_NE(messages.back().indexOf("已拒绝"), -1) << messages.back().toStdString();

    // The save writes every CRC; the grid shows them right and the "*" goes.
    form->SaveDateClick();
    EXPECT_EQ(messages.back(), "文件已修改保存在桌面上!");
    EXPECT_EQ(form->GridCell(5, 2), "CRC:正确!");
    EXPECT_FALSE(form->HasUnsavedEdits());
    EXPECT_FALSE(Starred());
}

// An undo puts back the bytes with their walk and their records of edits and imports:
// the grid and title are the open's again, and the next save checks only the imports
// still in the bytes (it would refuse to write if it checked the undone one).
TEST_F(AfterEditTest, AnUndoneImportLeavesTheGridTitleAndSaveAsBefore) {
    const auto original = FourModules();
    ASSERT_TRUE(form->OpenImage(Write("fw.bin", original)));
    form->SelectGridRow(2);
    chosen.push_back(Write("big", Bytes(2000, 9)));
    form->SetDateClick();
    ASSERT_EQ(form->GridCell(5, 2), "已修改,待保存");
    ASSERT_TRUE(Starred());
    ASSERT_TRUE(form->Undo());
    EXPECT_EQ(form->Image()->bytes, original);
    EXPECT_EQ(form->GridCell(3, 2), "00000458");
    EXPECT_EQ(form->GridCell(5, 2), "CRC:正确!");
    EXPECT_FALSE(Starred());
    EXPECT_TRUE(form->State().imports.empty());
    form->SaveDateClick();
    EXPECT_EQ(messages.back(), "文件已修改保存在桌面上!");
    // Redo brings the import back, marked as edited again.
    ASSERT_TRUE(form->Redo());
    EXPECT_EQ(form->GridCell(3, 2), "00000840");
    EXPECT_EQ(form->GridCell(5, 2), "已修改,待保存");
    EXPECT_TRUE(Starred());
    EXPECT_EQ(form->State().imports.size(), 1u);
}

TEST_F(AfterEditTest, ADamagedImageIsSavedOnlyWhenTheUserSaysSo) {
    auto bytes = FourModules();
    bytes.resize(bytes.size() - 600);  // the last module's length now runs outside
    ASSERT_TRUE(form->OpenImage(Write("cut.bin", bytes)));
    answers.push_back(Answer::No);
    form->SaveDateClick();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].indexOf("tail"), -1) << questions[0].toStdString();
    EXPECT_FALSE(std::filesystem::exists(desktop / "cut已修改.bin"));
    answers.push_back(Answer::Yes);
    form->SaveDateClick();
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_EQ(messages.back(), "文件已修改保存在桌面上!");
    EXPECT_TRUE(std::filesystem::exists(desktop / "cut已修改.bin"));
}

}  // namespace
}  // namespace zelmor
