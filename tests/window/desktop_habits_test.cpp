// What a desktop user expects of the window: undo and redo of edits, a question before
// unsaved edits are lost, Qt's own dialogs in Chinese, file dialogs that start where the
// user works, an honest status after a failed open, module exports and the other
// fixed-name outputs that never replace a file without asking, and the small pages' warnings.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <functional>

#include "fixtures/picture_fixtures.h"
#include "fixtures/picture_image_builder.h"
#include "font/font_generator.h"
#include "fixtures/character_list_files.h"
#include "fixtures/font_library_builder.h"
#include "fixtures/image_builder.h"
#include "common/file_name.h"
#include "font/character_list.h"
#include "image/image_check.h"
#include "window/form2.h"
#include "window/generator_page.h"
#include "window/mod_actions.h"
#include "window/window_fixture.h"

namespace zelmor {
namespace {

using testing::ReadFileBytes;
using testing::WriteFileBytes;

std::vector<std::uint8_t> Bmp(std::int32_t width, std::int32_t height) {
    return testing::MakeBmpFile(width, height, [](std::int32_t x, std::int32_t y) {
        return testing::Rgb{static_cast<std::uint8_t>(x * 3), static_cast<std::uint8_t>(200 - y), 40};
    });
}

// Runs `act` once the modal dialog of type T is up (polling from the event loop that
// the dialog runs), then returns.
template <typename T>
void WhenDialogShows(std::function<void(T*)> act) {
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        }
    });
    timer->start();
}

// The texts a user reads on a dialog's buttons and labels, without the mnemonic marks.
QStringList VisibleTexts(QWidget* dialog) {
    QStringList texts;
    for (auto* button : dialog->findChildren<QAbstractButton*>())
        if (button->isVisible() && !button->text().isEmpty()) texts << button->text();
    for (auto* label : dialog->findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty()) texts << label->text();
    return texts;
}

// English words: Latin letters outside a mnemonic mark "(&Y)" and outside paths and the
// names the test itself chose.
bool HasEnglish(QString text) {
    text.remove(QRegularExpression("\\(&[A-Za-z]\\)"));
    text.remove('&');
    return text.contains(QRegularExpression("[A-Za-z]{2,}"));
}

class DesktopHabitsTest : public testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        std::filesystem::create_directories(files);
    }

    void OpenByButton(const std::filesystem::path& path) {
        chosen.push_back(Q(path));
        form->OpenFileClick();
    }
    void ImportPicture(const std::filesystem::path& picture, const char* width, const char* height) {
        form->TabSheet4->Edit16->setText(width);
        form->TabSheet4->Edit15->setText(height);
        chosen.push_back(Q(picture));
        form->TabSheet4->Button10Click();
    }
    void ImportModule(int row, const std::filesystem::path& file) {
        form->SelectGridRow(row);
        chosen.push_back(Q(file));
        form->SetDateClick();
    }
    std::vector<std::uint8_t> Bytes() const { return form->Image() ? form->Image()->bytes : std::vector<std::uint8_t>{}; }
    // The picture image of the picture tests: boot loader, main code, picture, a next
    // module, settings (mode 1, dwell 9) and a last module.
    std::filesystem::path PictureImage(const std::string& name = "fw.bin") {
        testing::PictureImageSpec spec;
        spec.stream = testing::SmallPictureStream(64, 48);
        spec.pictureRoom = 0x8000;
        return Write(name, testing::BuildPictureImage(spec));
    }
};

// ---- Undo and redo ----

TEST_F(DesktopHabitsTest, UndoAndRedoStepThroughTwoDifferentEdits) {
    OpenByButton(PictureImage());
    TurnToPicturePage();
    const auto opened = Bytes();
    const auto openedPicture = form->TabSheet4->ShownPicture();
    ASSERT_FALSE(openedPicture.empty());
    EXPECT_FALSE(form->HasUnsavedEdits());

    // Edit 1: the main code's data replaced by a module import.
    ImportModule(2, Write("code.bin", std::vector<std::uint8_t>(500, 0x5A)));
    const auto afterImport = Bytes();
    ASSERT_NE(afterImport, opened);
    // Edit 2: the boot picture replaced.
    ImportPicture(Write("in.bmp", Bmp(96, 64)), "96", "64");
    const auto afterPicture = Bytes();
    ASSERT_NE(afterPicture, afterImport);
    const auto importedPicture = form->TabSheet4->ShownPicture();
    EXPECT_EQ(form->UndoSteps(), 2);
    EXPECT_TRUE(form->HasUnsavedEdits());

    // Ctrl+Z is bound to the undo.
    QShortcut* undoKey = nullptr;
    for (auto* shortcut : form->findChildren<QShortcut*>())
        if (shortcut->key() == QKeySequence(Qt::CTRL | Qt::Key_Z)) undoKey = shortcut;
    ASSERT_NE(undoKey, nullptr);
    emit undoKey->activated();
    EXPECT_EQ(Bytes(), afterImport);
    EXPECT_EQ(form->StatusPanelText(0), "已撤销: 导入画面");
    EXPECT_EQ(form->TabSheet4->ShownPicture(), openedPicture);
    EXPECT_EQ(form->Table().modules[2].nextOffset, 0x8000u);  // the moves are undone with the bytes

    EXPECT_TRUE(form->Undo());
    EXPECT_EQ(Bytes(), opened);
    EXPECT_EQ(form->StatusPanelText(0), "已撤销: 导入数据 maincode");
    EXPECT_FALSE(form->HasUnsavedEdits());
    EXPECT_FALSE(form->Undo());
    EXPECT_EQ(form->StatusPanelText(0), "没有可撤销的修改");

    // Ctrl+Y and Ctrl+Shift+Z both redo.
    QList<QShortcut*> redoKeys;
    for (auto* shortcut : form->findChildren<QShortcut*>())
        if (shortcut->key() == QKeySequence(Qt::CTRL | Qt::Key_Y) ||
            shortcut->key() == QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z))
            redoKeys << shortcut;
    ASSERT_EQ(redoKeys.size(), 2);
    emit redoKeys[0]->activated();
    EXPECT_EQ(Bytes(), afterImport);
    EXPECT_EQ(form->StatusPanelText(0), "已重做: 导入数据 maincode");
    emit redoKeys[1]->activated();
    EXPECT_EQ(Bytes(), afterPicture);
    EXPECT_EQ(form->TabSheet4->ShownPicture(), importedPicture);
    EXPECT_TRUE(form->HasUnsavedEdits());
    EXPECT_FALSE(form->Redo());

    // What is saved after an undo is the image as it then is.
    EXPECT_TRUE(form->Undo());
    form->SaveDateClick();
    EXPECT_FALSE(form->HasUnsavedEdits());
    const auto saved = ReadFileBytes(desktop / "fw已修改.bin");
    ASSERT_EQ(saved.size(), afterImport.size());
    // A new edit after an undo drops the steps that could be redone.
    ImportPicture(Write("in2.bmp", Bmp(64, 48)), "64", "48");
    EXPECT_EQ(form->RedoSteps(), 0);
    EXPECT_TRUE(form->HasUnsavedEdits());
}

TEST_F(DesktopHabitsTest, SettingsAreAnEditAndTheStepsAreBounded) {
    OpenByButton(PictureImage());
    ASSERT_EQ(form->TabSheet4->ComboBox1->currentIndex(), 9);
    // The user picks dwell times one after the other, more than the steps kept.
    for (int k = 0; k < ImageDocument::kUndoSteps + 3; ++k) {
        form->TabSheet4->ComboBox1->setCurrentIndex(20 + k);
        emit form->TabSheet4->ComboBox1->activated(20 + k);
    }
    EXPECT_EQ(form->UndoSteps(), ImageDocument::kUndoSteps);
    EXPECT_TRUE(form->HasUnsavedEdits());
    EXPECT_TRUE(form->Undo());
    EXPECT_EQ(form->StatusPanelText(0), "已撤销: 画面设置");
    EXPECT_EQ(form->TabSheet4->ComboBox1->currentIndex(), 20 + ImageDocument::kUndoSteps + 1);
    while (form->Undo()) {
    }
    // The oldest steps are gone: the first choices cannot be undone any more.
    EXPECT_EQ(form->TabSheet4->ComboBox1->currentIndex(), 20 + 2);
    EXPECT_TRUE(form->HasUnsavedEdits());
    // A failed edit that changes nothing is no step.
    const int steps = form->UndoSteps();
    ImportModule(2, Write("huge.bin", std::vector<std::uint8_t>(0x20000, 1)));
    EXPECT_EQ(form->UndoSteps(), steps);
}

// ---- The unsaved-edits question ----

TEST_F(DesktopHabitsTest, UnsavedEditsAreAskedAboutBeforeTheyAreLost) {
    OpenByButton(PictureImage());
    const auto other = PictureImage("other.bin");
    // Without an edit nothing is asked.
    OpenByButton(other);
    EXPECT_TRUE(questions.empty());

    ImportModule(2, Write("code.bin", std::vector<std::uint8_t>(300, 0x77)));
    const auto edited = Bytes();
    // Cancel: the edited image stays open.
    answers.push_back(Answer::Cancel);
    OpenByButton(PictureImage("third.bin"));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].contains("未保存的修改")) << questions[0].toStdString();
    EXPECT_EQ(Bytes(), edited);
    EXPECT_EQ(form->Edit1->text(), "other.bin");
    // Closing the window asks the same; Cancel keeps it open.
    answers.push_back(Answer::Cancel);
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(questions.size(), 2u);

    // Save: the edits go to the desktop, then the other image opens.
    answers.push_back(Answer::Yes);
    OpenByButton(PictureImage("third.bin"));
    EXPECT_EQ(questions.size(), 3u);
    EXPECT_EQ(ReadFileBytes(desktop / "other已修改.bin").size(), edited.size());
    EXPECT_EQ(form->Edit1->text(), "third.bin");
    EXPECT_FALSE(form->HasUnsavedEdits());

    // An edit undone is no unsaved edit.
    ImportModule(2, Write("code.bin", std::vector<std::uint8_t>(300, 0x77)));
    ASSERT_TRUE(form->Undo());
    EXPECT_TRUE(form->close());
    EXPECT_EQ(questions.size(), 3u);

    // Don't save: the window closes and nothing is written.
    form->show();
    ImportModule(2, Write("code.bin", std::vector<std::uint8_t>(300, 0x77)));
    answers.push_back(Answer::No);
    EXPECT_TRUE(form->close());
    EXPECT_EQ(questions.size(), 4u);
    EXPECT_FALSE(std::filesystem::exists(desktop / "third已修改.bin"));
}

// ---- Honest status after a failed open ----

// A file that cannot be read or is no image leaves the open image, its name, the grid, the
// pages and the edits as they were, and a message says why; nothing is asked about the
// unsaved edits it never replaces, and a later save is still named after the open image.
TEST_F(DesktopHabitsTest, AFailedOpenLeavesTheOpenImageAsItWasAndSaysWhy) {
    struct Case {
        const char* name;
        std::function<std::filesystem::path()> file;
        const char* told;
    };
    const Case cases[] = {
        {"not an image", [&] { return Write("notes.txt", std::vector<std::uint8_t>(4096, 'x')); }, "不是固件文件: notes.txt"},
        {"unreadable", [&] { return files / "missing.bin"; }, "无法打开文件: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenByButton(PictureImage());
        TurnToPicturePage();
        ImportModule(2, Write("code.bin", std::vector<std::uint8_t>(500, 0x5A)));
        const auto edited = Bytes();
        const QString title = form->windowTitle();
        const QString label18 = form->TabSheet4->Label18->text();
        const auto shown = form->TabSheet4->ShownPicture();
        const QString summary = form->Edit2->text();
        ASSERT_TRUE(form->HasUnsavedEdits());
        ASSERT_FALSE(shown.empty());
        QStringList cells;
        for (int row = 1; row < form->GridRowCount(); ++row) cells << form->GridCell(0, row) << form->GridCell(5, row);
        messages.clear();
        questions.clear();

        OpenByButton(c.file());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].startsWith(QString::fromUtf8(c.told))) << messages[0].toStdString();
        EXPECT_TRUE(questions.empty());
        EXPECT_EQ(form->Edit1->text(), "fw.bin");
        EXPECT_EQ(Bytes(), edited);
        QStringList after;
        for (int row = 1; row < form->GridRowCount(); ++row) after << form->GridCell(0, row) << form->GridCell(5, row);
        EXPECT_EQ(after, cells);
        EXPECT_EQ(form->Edit2->text(), summary);
        EXPECT_EQ(form->TabSheet4->Label18->text(), label18);
        EXPECT_EQ(form->TabSheet4->ShownPicture(), shown);
        EXPECT_EQ(form->windowTitle(), title);
        EXPECT_EQ(form->UndoSteps(), 1);
        EXPECT_TRUE(form->HasUnsavedEdits());

        form->SaveDateClick();
        EXPECT_EQ(ReadFileBytes(desktop / std::filesystem::u8path("fw已修改.bin")).size(), edited.size());
        std::filesystem::remove(desktop / std::filesystem::u8path("fw已修改.bin"));
    }
}

// ---- Busy indicator ----

TEST_F(DesktopHabitsTest, TheBusyIndicatorStandsBesideTheStatusText) {
    OpenByButton(PictureImage());
    TurnToPicturePage();
    // A picture large enough that its fitting takes a while.
    form->TabSheet4->Edit16->setText("720");
    form->TabSheet4->Edit15->setText("576");
    chosen.push_back(Q(Write("in.bmp", Bmp(720, 576))));
    // The longest text the picture page leaves in the panel.
    const QString longText = "画面模块中没有可显示的画面, 占用空间: 2147483647 字节";
    form->StatusPanel1->setText(longText);
    bool seen = false;
    QRect indicator, panel0, panel1;
    auto* timer = new QTimer(form.get());
    QObject::connect(timer, &QTimer::timeout, [&] {
        if (!form->Busy() || seen) return;
        seen = true;
        indicator = form->BusyIndicator->geometry();
        panel0 = form->StatusPanel0->geometry();
        panel1 = form->StatusPanel1->geometry();
    });
    timer->start(0);
    form->TabSheet4->Button10Click();
    timer->stop();
    ASSERT_TRUE(seen);
    EXPECT_FALSE(indicator.intersects(panel0)) << indicator.x() << " " << panel0.right();
    EXPECT_FALSE(indicator.intersects(panel1)) << indicator.x() << " " << panel1.right();
    // Both texts stay whole: neither is cut at the indicator.
    EXPECT_LE(panel0.x() + form->StatusPanel0->fontMetrics().horizontalAdvance(form->StatusPanel0->text()), indicator.x());
    EXPECT_LE(panel1.x() + form->StatusPanel1->fontMetrics().horizontalAdvance(longText), indicator.x())
        << panel1.x() << " " << indicator.x();
    EXPECT_TRUE(form->StatusBar1->rect().contains(indicator));
    EXPECT_FALSE(form->BusyIndicator->isVisible());
    EXPECT_EQ(form->StatusPanel0->width(), 278);
}

// ---- Chinese dialogs and where they start ----

TEST_F(DesktopHabitsTest, StandardDialogsSpeakChinese) {
    QStringList boxTexts;
    WhenDialogShows<QMessageBox>([&](QMessageBox* box) {
        boxTexts = VisibleTexts(box);
        box->button(QMessageBox::Cancel)->click();
    });
    EXPECT_EQ(platformDialogs->AskQuestion({"当前固件有未保存的修改,是否先保存到桌面?", "保存", "不保存"}), Answer::Cancel);
    ASSERT_GE(boxTexts.size(), 4) << boxTexts.join('|').toStdString();
    for (const QString& text : boxTexts) EXPECT_FALSE(HasEnglish(text)) << text.toStdString();

    // Qt's own Yes and No.
    QStringList yesNo;
    WhenDialogShows<QMessageBox>([&](QMessageBox* box) {
        yesNo = VisibleTexts(box);
        box->button(QMessageBox::No)->click();
    });
    QMessageBox::question(form.get(), "标题", "问题", QMessageBox::Yes | QMessageBox::No);
    ASSERT_GE(yesNo.size(), 2);
    for (const QString& text : yesNo) EXPECT_FALSE(HasEnglish(text)) << text.toStdString();

    // The open dialog: its buttons and labels, and the folder it starts in.
    const auto picked = Write("pick.bin", {1, 2, 3});
    QStringList dialogTexts;
    QString startedIn;
    WhenDialogShows<QFileDialog>([&](QFileDialog* dialog) {
        dialogTexts = VisibleTexts(dialog);
        startedIn = dialog->directory().absolutePath();
        dialog->selectFile(Q(picked));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    EXPECT_EQ(platformDialogs->OpenDialog1(QString()), Q(picked));
    EXPECT_EQ(startedIn, Q(desktop));
    ASSERT_FALSE(dialogTexts.isEmpty());
    for (const QString& text : dialogTexts) {
        if (text.contains('/')) continue;  // a path
        EXPECT_FALSE(HasEnglish(text)) << text.toStdString();
    }

    // Then the folder last used, for every file dialog of the window.
    WhenDialogShows<QFileDialog>([&](QFileDialog* dialog) {
        startedIn = dialog->directory().absolutePath();
        dialog->reject();
    });
    EXPECT_EQ(platformDialogs->OpenDialog1(QString()), std::nullopt);
    EXPECT_EQ(startedIn, Q(files));
    // SaveDialog1 proposes Zelmor.bmp and adds "bmp" to a name without an extension.
    QStringList proposed;
    QString suffix;
    WhenDialogShows<QFileDialog>([&](QFileDialog* dialog) {
        startedIn = dialog->directory().absolutePath();
        proposed = dialog->selectedFiles();
        suffix = dialog->defaultSuffix();
        dialog->reject();
    });
    EXPECT_EQ(platformDialogs->SaveDialog1(), std::nullopt);
    EXPECT_EQ(startedIn, Q(files));
    EXPECT_EQ(proposed, QStringList{Q(files / "Zelmor.bmp")});
    EXPECT_EQ(suffix, "bmp");
    // A mod is an output: its save dialog opens in the desktop folder whatever was used last.
    WhenDialogShows<QFileDialog>([&](QFileDialog* dialog) {
        startedIn = dialog->directory().absolutePath();
        dialog->reject();
    });
    EXPECT_EQ(platformDialogs->ModSaveDialog("fw.zmod"), std::nullopt);
    EXPECT_EQ(startedIn, Q(desktop));
}

// Markup in a stranger's text (a mod's title, a module name) is shown as it stands in
// every box of the window.
TEST_F(DesktopHabitsTest, EveryBoxShowsItsTextAsPlainText) {
    const QString text = "改版包: <b>x</b><!--\n\n将应用以下修改:\n  模块 \"channels\"";
    const std::function<void()> boxes[] = {
        [&] { platformDialogs->ShowMessage(text); },
        [&] { platformDialogs->ShowErrorBox(text); },
        [&] { (void)platformDialogs->AskQuestion({text, "应用", QString()}); },
    };
    for (const auto& show : boxes) {
        Qt::TextFormat format = Qt::AutoText;
        QString shown;
        WhenDialogShows<QMessageBox>([&](QMessageBox* box) {
            format = box->textFormat();
            for (auto* label : box->findChildren<QLabel*>())
                if (label->text() == text) shown = label->text();
            box->reject();
        });
        show();
        EXPECT_EQ(format, Qt::PlainText);
        EXPECT_EQ(shown, text);
    }
}

// ---- Module exports whose names collide ----

TEST_F(DesktopHabitsTest, AnExportNeverReplacesAFileWithoutAsking) {
    std::vector<ModuleSpec> m(5);
    m[0] = {{0x01, 0, 0, 0}, "bootloader", std::vector<std::uint8_t>(200, 1), 0x400};
    m[1] = {{0x02, 0, 0, 0}, "logo", std::vector<std::uint8_t>(100, 2), 0x200};
    m[2] = {{0x03, 0, 0, 0}, "logo", std::vector<std::uint8_t>(100, 3), 0x200};
    m[3] = {{0x04, 0, 0, 0}, "a/b", std::vector<std::uint8_t>(100, 4), 0x200};
    m[4] = {{0x05, 0, 0, 0}, "a_b", std::vector<std::uint8_t>(100, 5), 0x200};
    m[4].last = true;
    OpenByButton(Write("fw.bin", BuildImage(m)));
    const auto exportRow = [&](int row) {
        form->SelectGridRow(row);
        form->GetDateClick();
    };
    const auto data = [](std::uint8_t value) { return std::vector<std::uint8_t>(100, value); };

    exportRow(2);
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(ReadFileBytes(desktop / "logo"), data(2));
    // The second "logo": keep both.
    answers.push_back(Answer::No);
    exportRow(3);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].contains("logo")) << questions[0].toStdString();
    EXPECT_EQ(ReadFileBytes(desktop / "logo"), data(2));
    EXPECT_EQ(ReadFileBytes(desktop / "logo (2)"), data(3));
    EXPECT_TRUE(messages.back().contains("logo (2)")) << messages.back().toStdString();
    answers.push_back(Answer::No);
    exportRow(3);
    EXPECT_EQ(ReadFileBytes(desktop / "logo (3)"), data(3));
    // Replace.
    answers.push_back(Answer::Yes);
    exportRow(3);
    EXPECT_EQ(ReadFileBytes(desktop / "logo"), data(3));
    // Names that become one file name: "a/b" and "a_b" both write a_b.
    exportRow(4);
    const std::size_t asked = questions.size();
    answers.push_back(Answer::Cancel);
    exportRow(5);
    EXPECT_EQ(questions.size(), asked + 1);
    EXPECT_EQ(ReadFileBytes(desktop / "a_b"), data(4));
    EXPECT_FALSE(std::filesystem::exists(desktop / "a_b (2)"));
    // The segment export asks the same.
    answers.push_back(Answer::No);
    form->SelectGridRow(5);
    form->GetDateAClick();
    // (the last module's segment: nextOffset 0, an empty file)
    ASSERT_TRUE(std::filesystem::exists(desktop / "a_b (2)"));
    EXPECT_EQ(std::filesystem::file_size(desktop / "a_b (2)"), 0u);
    EXPECT_EQ(ReadFileBytes(desktop / "a_b"), data(4));
}

// ---- A damaged image ----

// The edits are made when they leave the image no worse, the save asks before writing it,
// and a picture import on a broken chain is refused before a file is asked for.
TEST_F(DesktopHabitsTest, ADamagedImageIsEditedOnlyWhereItWasAndSavedOnlyWhenTheUserSays) {
    // Modules: the boot loader, "data", "packed" (its stream broken), "zipped", "tail".
    const auto image = ImageWithBrokenPackedModule({{{0x01, 0, 0, 0}, "bootloader", std::vector<std::uint8_t>(200, 1), 0x400}});
    ModuleTable table;
    WalkModuleChain(image, table);
    const auto damage = FindDamage(image, table, true);
    ASSERT_EQ(damage.size(), 1u);
    OpenByButton(Write("fw.bin", image));

    // An import elsewhere is made.
    ImportModule(2, Write("new.bin", PatternBytes(500, 11)));
    const auto edited = Bytes();
    ASSERT_NE(edited, image);
    // A segment whose stream does not unpack would add damage: refused, nothing changed.
    const std::int64_t zipped = table.modules[3].start;
    std::vector<std::uint8_t> segment(image.begin() + zipped, image.begin() + zipped + 0x1000);
    std::fill_n(segment.begin() + 128 + 20, 40, 0x00);
    messages.clear();
    form->SelectGridRow(4);
    chosen.push_back(Q(Write("seg.bin", segment)));
    form->SetDateAClick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains("\"zipped\"") && messages[0].contains("已拒绝")) << messages[0].toStdString();
    EXPECT_EQ(Bytes(), edited);

    // The save asks first: 不保存 writes nothing, 仍然保存 writes the damage where it was.
    const auto saved = desktop / std::filesystem::u8path("fw已修改.bin");
    questions.clear();
    answers.push_back(Answer::No);
    form->SaveDateClick();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].contains("固件已损坏") && questions[0].contains("\"packed\"")) << questions[0].toStdString();
    EXPECT_FALSE(std::filesystem::exists(saved));
    answers.push_back(Answer::Yes);
    form->SaveDateClick();
    const auto written = ReadFileBytes(saved);
    ASSERT_EQ(written.size(), image.size());
    ModuleTable after;
    WalkModuleChain(written, after);
    EXPECT_EQ(FindDamage(written, after, true), damage);
    const std::int64_t dataEnd = table.modules[1].start + 0x400;
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + table.modules[1].start, written.begin()));
    EXPECT_TRUE(std::equal(image.begin() + dataEnd, image.end(), written.begin() + dataEnd));

    // A broken chain: the picture import says why before any dialog.
    auto cut = testing::BuildPictureImage({});
    cut.resize(cut.size() - 100);
    OpenByButton(Write("cut.bin", cut));
    messages.clear();
    chosen.clear();
    ImportPicture(Write("in.bmp", Bmp(32, 24)), "64", "48");
    EXPECT_EQ(chosen.size(), 1u);  // no file was asked for
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains("替换画面要移动模块")) << messages[0].toStdString();
    EXPECT_EQ(Bytes(), cut);
}

// A packed module whose stream is broken: what the decoder produced is written, and the
// message says the export is incomplete, in the core's words.
TEST_F(DesktopHabitsTest, AnExportOfABrokenStreamSaysItIsIncomplete) {
    const auto image = ImageWithBrokenPackedModule({{{0x01, 0, 0, 0}, "bootloader", std::vector<std::uint8_t>(200, 1), 0x400}});
    ModuleTable table;
    WalkModuleChain(image, table);
    const std::string problem = PackedStreamProblem(image, table, 2);
    ASSERT_FALSE(problem.empty());
    OpenByButton(Write("fw.bin", image));
    messages.clear();
    form->SelectGridRow(3);
    form->GetDateClick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "已导出:packed到桌面上,请查看!\n导出的数据不完整: " + QString::fromStdString(problem));
    EXPECT_TRUE(std::filesystem::exists(desktop / "packed"));
    // A whole stream says nothing more.
    form->SelectGridRow(4);
    form->GetDateClick();
    EXPECT_EQ(messages.back(), "已导出:zipped到桌面上,请查看!");
}

// Importing a module's own data changes no byte: no step, no "*".
TEST_F(DesktopHabitsTest, AnImportThatChangesNothingIsNoEdit) {
    OpenByButton(PictureImage());
    const auto opened = Bytes();
    form->SelectGridRow(2);
    form->GetDateClick();
    ASSERT_TRUE(std::filesystem::exists(desktop / "maincode"));
    ImportModule(2, desktop / "maincode");
    EXPECT_EQ(messages.back(), "已导入到:maincode");
    EXPECT_EQ(Bytes(), opened);
    EXPECT_EQ(form->UndoSteps(), 0);
    EXPECT_FALSE(form->HasUnsavedEdits());
    EXPECT_FALSE(form->windowTitle().endsWith("*"));
}

// Ctrl+Z belongs to the window's undo unless a text box with its own undo has the focus:
// neither an open nor a page change leaves the focus in the file-name box.
TEST_F(DesktopHabitsTest, NeitherAnOpenNorAPageChangeLeavesTheFocusInTheFileName) {
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    form->Edit1->setFocus();
    ASSERT_EQ(form->focusWidget(), form->Edit1);
    OpenByButton(PictureImage());
    EXPECT_NE(form->focusWidget(), form->Edit1);
    for (int page : {0, 1, 3}) {
        form->Edit1->setFocus();
        form->PageControl1->setCurrentIndex(page == form->PageControl1->currentIndex() ? 2 : page);
        EXPECT_NE(form->focusWidget(), form->Edit1) << page;
    }
}

// ---- Fixed-name outputs: the character list, the de-duplicated list, the font libraries ----

// Each asks as the module exports do when its file is on the desktop already: 取消 writes
// nothing, 保留两者 writes beside it under " (2)", 替换 writes over it.
TEST_F(DesktopHabitsTest, AFixedNameOutputNeverReplacesAFileWithoutAsking) {
    fixtures::FontLibrarySpec spec;
    spec.symbols = fixtures::FontSymbols::Diamond;
    const auto built = fixtures::BuildFontLibrary(spec);
    OpenByButton(Write("lib.bin", ImageWithMainCode(built.data)));
    ASSERT_TRUE(form->Font().located());
    const auto text = Write("text.txt", fixtures::Utf16ListFile(u"海洋海"));
    form->TabSheet3->Memo1->setPlainText("海洋");
    const std::string face = form->TabSheet3->Raster().fontFace;
    struct Case {
        const char* what;
        std::string name;  // the fixed name on the desktop
        std::function<void()> click;
    };
    const std::vector<Case> cases = {
        {"character list", kCharacterListFileName, [&] { form->Button1Click(); }},
        {"de-duplicated list", DeduplicatedListFileName(2),
         [&] {
             chosen2.push_back(Q(text));
             form->Button3Click();
         }},
        {"small library", face + kSmallLibrarySuffix, [&] { form->TabSheet3->Button5Click(); }},
    };
    const std::vector<std::uint8_t> older{1, 2, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto fixed = desktop / std::filesystem::u8path(c.name);
        const auto kept = desktop / std::filesystem::u8path(NumberedFileName(c.name, 2));  // " (2)" before ".txt"
        WriteFileBytes(fixed, older);
        questions.clear();
        messages.clear();
        answers.push_back(Answer::Cancel);
        c.click();
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_TRUE(questions[0].contains(QString::fromStdString(c.name))) << questions[0].toStdString();
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(ReadFileBytes(fixed), older);
        EXPECT_FALSE(std::filesystem::exists(kept));

        answers.push_back(Answer::No);
        c.click();
        EXPECT_EQ(ReadFileBytes(fixed), older);
        ASSERT_TRUE(std::filesystem::exists(kept));
        const auto written = ReadFileBytes(kept);
        EXPECT_GT(written.size(), older.size());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].contains(QString::fromStdString(kept.filename().string()))) << messages[0].toStdString();

        answers.push_back(Answer::Yes);
        c.click();
        EXPECT_EQ(ReadFileBytes(fixed), written);
        EXPECT_EQ(questions.size(), 3u);
    }
    // The standard library asks before its long drawing: a cancel draws nothing.
    const auto standard = desktop / std::filesystem::u8path(face + kStandardLibrarySuffix);
    WriteFileBytes(standard, older);
    form->TabSheet3->Edit6->clear();
    answers.push_back(Answer::Cancel);
    form->TabSheet3->Button6Click();
    EXPECT_EQ(ReadFileBytes(standard), older);
    EXPECT_TRUE(form->TabSheet3->Edit6->text().isEmpty());
}

// ---- The picture size past 720x576 ----

TEST_F(DesktopHabitsTest, APicturePastTheAdvisedSizeIsAskedAbout) {
    OpenByButton(PictureImage());
    TurnToPicturePage();
    const auto opened = Bytes();
    const auto picture = Write("wide.bmp", Bmp(200, 40));
    answers.push_back(Answer::Cancel);
    ImportPicture(picture, "1000", "64");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].contains("1000x64")) << questions[0].toStdString();
    EXPECT_TRUE(questions[0].contains("720x576")) << questions[0].toStdString();
    EXPECT_EQ(Bytes(), opened);
    EXPECT_EQ(chosen.size(), 1u);  // the file dialog never opened
    chosen.clear();

    answers.push_back(Answer::Yes);
    ImportPicture(picture, "1008", "64");
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_TRUE(form->StatusPanelText(1).startsWith("画面替换完成")) << form->StatusPanelText(1).toStdString();
    EXPECT_EQ(form->TabSheet4->Picture().pictureWidth, 1008);

    // Within the limit nothing is asked.
    ImportPicture(picture, "720", "576");
    EXPECT_EQ(questions.size(), 2u);
}

// ---- The character code inspector ----

TEST_F(DesktopHabitsTest, ACodeWithoutACharacterIsToldNotShownAsAReplacement) {
    form->TabSheet3->Edit8->setText("D7FA");
    EXPECT_TRUE(form->TabSheet3->Edit7->text().isEmpty());
    EXPECT_EQ(form->TabSheet3->DrawingFaceLabel->text(), "编码 D7FA 没有对应的字符");
    EXPECT_EQ(form->TabSheet3->Edit9->text(), "37");
    EXPECT_EQ(form->TabSheet3->Edit10->text(), "5A");
    for (int row = 0; row < 24; ++row)
        for (int column = 0; column < 24; ++column) EXPECT_TRUE(form->TabSheet3->StringGrid2->item(row, column)->text().isEmpty());
    EXPECT_TRUE(errors.empty());
    // The next real code shows its character again.
    form->TabSheet3->Edit8->setText("D7F9");
    EXPECT_EQ(form->TabSheet3->Edit7->text(), "座");
    EXPECT_TRUE(form->TabSheet3->DrawingFaceLabel->text().startsWith("绘制字体:"));
}

// ---- The generator's text ----

TEST_F(DesktopHabitsTest, TheMemoAndATextFileReachTheGeneratorAlike) {
    // UTF-16 with LF line breaks, a character without a GB2312 form, and 8-bit text
    // with a byte pair that holds no character.
    std::vector<std::uint8_t> utf16 = {0xFF, 0xFE};
    for (const char16_t u : std::u16string(u"海\n洋\u0E01\n")) {
        utf16.push_back(static_cast<std::uint8_t>(u));
        utf16.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    const std::vector<std::uint8_t> eight = {0xBA, 0xA3, '\n', 0xD7, 0xFA, 'a', 'b'};
    for (const auto& file : {utf16, eight}) {
        chosen2.push_back(Q(Write("text.txt", file)));
        form->TabSheet3->Button7Click();
        form->TabSheet3->Button5Click();
        const auto written = ReadFileBytes(LibraryFilePath(desktop, form->TabSheet3->Raster().fontFace, kSmallLibrarySuffix));
        // What the command line's --text draws from the same file.
        const auto direct = RenderSmallLibrary(form->TabSheet3->Raster(), MemoTextFromFile(file).cp936);
        ASSERT_TRUE(direct);
        const std::size_t records = MemoTextFromFile(file).cp936.size() / 2;
        ASSERT_EQ(written.size(), records * 72);
        EXPECT_TRUE(std::equal(written.begin(), written.end(), direct->glyphs.begin()));
    }
}

}  // namespace
}  // namespace zelmor
