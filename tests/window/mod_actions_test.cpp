// The mod buttons in the window: a mod made from the edits of one open image, applied to an
// untouched copy of it, gives the same saved bytes; one Ctrl+Z takes the whole apply back;
// a refused mod changes nothing and leaves no undo step.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>


#include "fixtures/mod_fixtures.h"
#include "fixtures/picture_fixtures.h"
#include "fixtures/temp_dir.h"
#include "image/module_io.h"
#include "mod/mod_create.h"
#include "mod/mod_file.h"
#include "window/mod_actions.h"
#include "window/window_fixture.h"

namespace zelmor {
namespace {

using testing::ReadFileBytes;

class ModActionsTest : public testing::WindowFixture {
protected:
    // The user's edits: new data for the plain module "channels", a new boot picture and
    // another display time in the picture page's selector.
    void EditInTheWindow() {
        const int channels = FindModuleByName(form->Table(), "channels", 1);
        auto data = ModuleData(form->Table(), channels, form->Image()->bytes);
        ASSERT_TRUE(data.has_value());
        (*data)[700] ^= 0xFF;
        form->SelectGridRow(channels + 1);
        chosen.push_back(Q(Write("channels.bin", *data)));
        form->SetDateClick();
        ASSERT_EQ(messages.back(), "已导入到:channels");

        form->TabSheet4->Edit16->setText("48");
        form->TabSheet4->Edit15->setText("32");
        chosen.push_back(Q(Write("boot.bmp", testing::MakeBmpFile(48, 32, [](std::int32_t x, std::int32_t y) {
                                     return testing::Rgb{static_cast<std::uint8_t>(5 * x), static_cast<std::uint8_t>(7 * y), 90};
                                 }))));
        form->TabSheet4->Button10Click();
        ASSERT_TRUE(form->StatusPanelText(1).startsWith("画面替换完成")) << form->StatusPanelText(1).toStdString();

        form->TabSheet4->ComboBox1->setCurrentIndex(9);
        emit form->TabSheet4->ComboBox1->activated(9);
        ASSERT_EQ(form->UndoSteps(), 3);
    }

    void Apply(const std::filesystem::path& mod) {
        chosen.push_back(Q(mod));
        form->Mods->ApplyModButton->click();
    }

    // The mod of EditInTheWindow's edits on version 1, titled `title`, in files/fw.zmod;
    // then an untouched version 1 open as target.bin, the edits dropped.
    void MakeModAndOpenTarget(const QString& title) {
        ASSERT_TRUE(form->OpenImage(Q(Write("fw.bin", testing::BuildModImages().v1))));
        EditInTheWindow();
        modTexts.push_back({title, ""});
        modPaths.push_back(Q(files / "fw.zmod"));
        form->Mods->ExportModButton->click();
        ASSERT_TRUE(std::filesystem::exists(files / "fw.zmod"));
        answers.push_back(Answer::No);
        ASSERT_TRUE(form->OpenImage(Q(Write("target.bin", testing::BuildModImages().v1))));
        messages.clear();
        questions.clear();
    }
};

TEST_F(ModActionsTest, AModOfTheEditsAppliedToTheUntouchedImageSavesTheSameBytes) {
    const std::vector<std::uint8_t> original = testing::BuildModImages().v1;
    ASSERT_TRUE(form->OpenImage(Q(Write("fw.bin", original))));
    EditInTheWindow();

    // The mod holds the unsaved edits, the selector's choice included.
    modTexts.push_back({"新画面", "换了开机画面"});
    modPaths.push_back(Q(files / "fw.zmod"));
    form->Mods->ExportModButton->click();
    ASSERT_EQ(proposedTitles, std::vector<QString>{"fw"});
    ASSERT_EQ(proposedNames, std::vector<QString>{"fw.zmod"});
    ASSERT_TRUE(messages.back().startsWith("改版包已保存:fw.zmod")) << messages.back().toStdString();
    const auto mod = ReadModFile(files / "fw.zmod");
    ASSERT_TRUE(mod.has_value()) << mod.error().message;
    EXPECT_EQ(mod->manifest.title, "新画面");
    EXPECT_EQ(mod->manifest.note, "换了开机画面");
    std::vector<std::string> labels;
    for (const ModEntry& e : mod->manifest.entries) labels.push_back(e.Label());
    EXPECT_EQ(labels, (std::vector<std::string>{"channels", "picture", "settings"}));
    EXPECT_EQ(mod->Payload(mod->manifest.entries[2]), (std::vector<std::uint8_t>{0, 9}));

    form->SaveDateClick();
    ASSERT_EQ(messages.back(), "文件已修改保存在桌面上!");
    const std::vector<std::uint8_t> edited = ReadFileBytes(desktop / "fw已修改.bin");

    // The untouched image: the mod's entries are shown before anything changes, then
    // applied as one step.
    ASSERT_TRUE(form->OpenImage(Q(Write("target.bin", original))));
    questions.clear();
    answers.push_back(Answer::Yes);
    Apply(files / "fw.zmod");
    EXPECT_EQ(filtersSeen.back(), "zmod|*.zmod");
    EXPECT_TRUE(form->OpenDialog1Filter.isEmpty());
    ASSERT_EQ(questions.size(), 1u);
    for (const char* shown : {"新画面", "换了开机画面", "模块 \"channels\"", "开机画面: 新画面", "画面设置: 标准模式, 停留时间 9 秒"})
        EXPECT_TRUE(questions[0].contains(QString::fromUtf8(shown))) << shown << "\n" << questions[0].toStdString();
    EXPECT_EQ(messages.back(), "已应用改版包:fw.zmod");
    EXPECT_EQ(form->UndoSteps(), 1);
    EXPECT_TRUE(form->HasUnsavedEdits());
    EXPECT_EQ(form->TabSheet4->ComboBox1->currentIndex(), 9);

    // One Ctrl+Z gives back the image before the apply; redo brings the mod back.
    ASSERT_TRUE(form->Undo());
    EXPECT_EQ(form->Image()->bytes, original);
    EXPECT_EQ(form->UndoSteps(), 0);
    EXPECT_EQ(form->TabSheet4->ComboBox1->currentIndex(), 5);
    ASSERT_TRUE(form->Redo());
    form->SaveDateClick();
    ASSERT_EQ(messages.back(), "文件已修改保存在桌面上!");
    EXPECT_EQ(ReadFileBytes(desktop / "target已修改.bin"), edited);

    // The saved copy already holds the mod: nothing to apply, no question, no step.
    ASSERT_TRUE(form->OpenImage(Q(desktop / "target已修改.bin")));
    questions.clear();
    Apply(files / "fw.zmod");
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(messages.back().contains("无需应用")) << messages.back().toStdString();
    EXPECT_EQ(form->UndoSteps(), 0);
}

TEST_F(ModActionsTest, ARefusedModChangesNothingAndLeavesNoStep) {
    const std::vector<std::uint8_t> original = testing::BuildModImages().v1;
    ASSERT_TRUE(form->OpenImage(Q(Write("fw.bin", original))));
    EditInTheWindow();
    modTexts.push_back({"t", ""});
    modPaths.push_back(Q(files / "fw.zmod"));
    form->Mods->ExportModButton->click();
    ASSERT_TRUE(std::filesystem::exists(files / "fw.zmod"));

    // A target whose "channels" is not the mod's base: the refusal names it, nothing is
    // asked, the bytes and the history stay.
    std::vector<std::uint8_t> other = original;
    {
        ModuleTable table;
        WalkModuleChain(other, table);
        const ModuleEntry& channels = table.modules[static_cast<std::size_t>(FindModuleByName(table, "channels", 1))];
        other[static_cast<std::size_t>(channels.start) + 128 + 10] ^= 0x5A;
    }
    answers.push_back(Answer::No);  // drop the unsaved edits
    ASSERT_TRUE(form->OpenImage(Q(Write("other.bin", other))));
    questions.clear();
    Apply(files / "fw.zmod");
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(messages.back().contains("不能应用到当前固件,未作任何修改")) << messages.back().toStdString();
    EXPECT_TRUE(messages.back().contains("channels")) << messages.back().toStdString();
    EXPECT_EQ(form->Image()->bytes, other);
    EXPECT_EQ(form->UndoSteps(), 0);
    EXPECT_FALSE(form->HasUnsavedEdits());

    // The user says no at the question: nothing changes either.
    ASSERT_TRUE(form->OpenImage(Q(Write("target.bin", original))));
    answers.push_back(Answer::Cancel);
    Apply(files / "fw.zmod");
    EXPECT_EQ(form->Image()->bytes, original);
    EXPECT_EQ(form->UndoSteps(), 0);

    // A file that is no mod is refused with the reader's reason.
    Apply(Write("junk.zmod", std::vector<std::uint8_t>(100, 'x')));
    EXPECT_TRUE(messages.back().startsWith("无法读取改版包")) << messages.back().toStdString();
    EXPECT_EQ(form->UndoSteps(), 0);
}

TEST_F(ModActionsTest, NothingToRecordIsSaidBeforeAnythingIsAsked) {
    ASSERT_TRUE(form->OpenImage(Q(Write("fw.bin", testing::BuildModImages().v1))));
    form->Mods->ExportModButton->click();
    EXPECT_TRUE(proposedTitles.empty());
    EXPECT_TRUE(proposedNames.empty());
    EXPECT_TRUE(messages.back().startsWith("自打开固件以来没有可记录的修改")) << messages.back().toStdString();

    // An edit undone again leaves nothing to record either.
    form->TabSheet4->ComboBox1->setCurrentIndex(9);
    emit form->TabSheet4->ComboBox1->activated(9);
    ASSERT_TRUE(form->Undo());
    form->Mods->ExportModButton->click();
    EXPECT_TRUE(proposedTitles.empty());
    EXPECT_TRUE(messages.back().startsWith("自打开固件以来没有可记录的修改")) << messages.back().toStdString();
}

// A title that looks like markup is asked about as it stands, the entries after it (every
// box of the window shows its text as plain text).
TEST_F(ModActionsTest, ATitleWithMarkupLeavesTheEntriesVisible) {
    MakeModAndOpenTarget("<b>x</b><!--");
    answers.push_back(Answer::Cancel);
    Apply(files / "fw.zmod");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].startsWith("改版包: <b>x</b><!--")) << questions[0].toStdString();
    EXPECT_TRUE(questions[0].contains("模块 \"channels\"")) << questions[0].toStdString();
    EXPECT_EQ(form->UndoSteps(), 0);
}

// A save between the trial and the user's yes fixes CRCs: the tried copy is stale and the
// commit is refused, the saved image kept.
TEST_F(ModActionsTest, ASaveAfterTheTrialRefusesTheCommit) {
    MakeModAndOpenTarget("t");
    const int resource = FindModuleByName(form->Table(), "resource", 1);
    auto data = ModuleData(form->Table(), resource, form->Image()->bytes);
    ASSERT_TRUE(data.has_value());
    (*data)[100] ^= 0xFF;
    form->SelectGridRow(resource + 1);
    chosen.push_back(Q(Write("resource.bin", *data)));
    form->SetDateClick();
    ASSERT_EQ(form->UndoSteps(), 1);
    bool saving = false;
    answerQuestion = [&](const Question&) {
        if (!saving) {
            saving = true;
            form->SaveDateClick();
        }
        return Answer::Yes;
    };
    Apply(files / "fw.zmod");
    ASSERT_TRUE(saving);
    const auto saved = ReadFileBytes(desktop / "target已修改.bin");
    EXPECT_EQ(messages.back(), "固件在检查改版包之后已改变,未应用");
    EXPECT_EQ(form->Image()->bytes, saved);
    EXPECT_EQ(form->UndoSteps(), 1);
    EXPECT_FALSE(form->HasUnsavedEdits());
}

// After an apply, an undo and a redo, the picture's figures are those of the picture in
// the bytes: the status line, its size and the room.
TEST_F(ModActionsTest, ThePicturesFiguresFollowTheAppliedMod) {
    MakeModAndOpenTarget("t");
    TurnToPicturePage();
    const auto figures = [&] {
        const PictureModule picture = form->TabSheet4->Picture();
        return QStringList{form->StatusPanelText(1), form->TabSheet4->Label18->text(), form->TabSheet4->Label22->text(),
                           QString::number(picture.pictureSize)};
    };
    const QStringList before = figures();
    ASSERT_TRUE(before[0].startsWith("画面像素: ")) << before[0].toStdString();
    answers.push_back(Answer::Yes);
    Apply(files / "fw.zmod");
    ASSERT_EQ(form->UndoSteps(), 1);
    const QStringList after = figures();
    EXPECT_EQ(after[0], "画面像素: 48x32, 占用空间: " + after[3] + " 字节");
    EXPECT_EQ(after[1], "画面大小: 48x32");
    EXPECT_NE(after[3], before[3]);
    ASSERT_TRUE(form->Undo());
    EXPECT_EQ(figures(), before);
    ASSERT_TRUE(form->Redo());
    EXPECT_EQ(figures(), after);
}

// The comparison page makes the mod that turns the open image into the compared one.
TEST_F(ModActionsTest, TheComparisonPageMakesTheModFromTheOpenImageToTheComparedOne) {
    const std::vector<std::uint8_t> original = testing::BuildModImages().v1;
    ASSERT_TRUE(form->OpenImage(Q(Write("fw.bin", original))));
    form->TabSheet5->Button12->click();
    EXPECT_EQ(messages.back(), "请先选择对比固件");

    ASSERT_TRUE(form->TabSheet5->CompareWith(Q(Write("fw-mod.bin", testing::BuildModImages().v1Modded))));
    modTexts.push_back({"朋友的改版", ""});
    modPaths.push_back(Q(files / "friend.zmod"));
    form->TabSheet5->Button12->click();
    ASSERT_EQ(proposedNames, std::vector<QString>{"fw-mod.zmod"});
    ASSERT_TRUE(messages.back().startsWith("改版包已保存:friend.zmod")) << messages.back().toStdString();
    const auto mod = ReadModFile(files / "friend.zmod");
    ASSERT_TRUE(mod.has_value()) << mod.error().message;
    std::vector<std::string> kinds;
    for (const ModEntry& e : mod->manifest.entries) kinds.push_back(ModEntryKindName(e.kind));
    EXPECT_EQ(kinds, (std::vector<std::string>{"module", "module", "picture", "settings", "font"}));

    // Applied in the window, the open image becomes the compared one as its save writes it.
    answers.push_back(Answer::Yes);
    Apply(files / "friend.zmod");
    ASSERT_EQ(form->UndoSteps(), 1);
    form->SaveDateClick();
    ASSERT_EQ(messages.back(), "文件已修改保存在桌面上!");
    EXPECT_EQ(ReadFileBytes(desktop / "fw已修改.bin"), testing::BuildModImages().v1Modded);

    // The same image on both sides: nothing to record, nothing asked.
    ASSERT_TRUE(form->OpenImage(Q(files / "fw-mod.bin")));
    ASSERT_TRUE(form->TabSheet5->CompareWith(Q(files / "fw-mod.bin")));
    form->TabSheet5->Button12->click();
    EXPECT_EQ(proposedNames.size(), 1u);
    EXPECT_TRUE(messages.back().startsWith("两个固件之间没有可记录的修改")) << messages.back().toStdString();
}

}  // namespace
}  // namespace zelmor
