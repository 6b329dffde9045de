#pragma once
// The main window: the frame around the pages, the module buttons and the status bar.
// The open image, its state, the undo history and the unsaved mark are the document's
// (ImageDocument); every handler reads its controls, calls the document or one core
// function and shows the result. The font library page, the generator page, the picture
// page and the comparison page are classes of their own (font_page.h, generator_page.h,
// picture_page.h, compare_page.h), and so are the mod buttons (mod_actions.h); the module
// page's handlers live in form_modules.cpp; the font summary and the library commands
// below the pages are in form_font_buttons.cpp; opening and start-up are in form_open.cpp
// and form2.cpp.
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "common/file_io.h"
#include "common/picture_bitmap.h"
#include "edit/front_texts.h"
#include "edit/image_document.h"
#include "font/font_library.h"
#include "image/module_table.h"
#include "window/desktop_dialogs.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTableWidget;

namespace zelmor {

class ComparePage;
class TextPage;
class FontPage;
class GeneratorPage;
class ModActions;
class PicturePage;

// The window's title; "*" follows it while the open image has unsaved edits.

class TForm2 : public QWidget {
    Q_OBJECT

public:
    // The window asks the user through `dialogs`; without them, through the platform's own
    // (QtDesktopDialogs).
    explicit TForm2(std::unique_ptr<DesktopDialogs> dialogs = nullptr);
    ~TForm2() override;

    // The message boxes, questions and dialogs of every page, and the desktop folder.
    [[nodiscard]] DesktopDialogs& Dialogs() { return *dialogs_; }
    using Answer = DesktopDialogs::Answer;
    using Question = DesktopDialogs::Question;

    // Opening (form_open.cpp).
    [[nodiscard]] bool OpenImage(const QString& path);
    void ResetWindow();
    void OpenFileClick();
    // The drop of files on the window: the first local file is opened, then the
    // module page comes to the front.
    void WMDropFiles(const QStringList& paths);

    // Module buttons (form_modules.cpp).
    void GetDateClick();
    void SetDateClick();
    void GetDateAClick();
    void SetDateAClick();
    void SaveDateClick();

    // ---- The document and after an edit (form_undo.cpp) ----
    [[nodiscard]] ImageDocument& Document() { return document_; }
    [[nodiscard]] const ImageDocument& Document() const { return document_; }
    [[nodiscard]] const ImageState& State() const { return document_.State(); }
    // After every edit, undo, redo and save: the grid, the font summary, the picture
    // page's figures and selectors and the title ("*" while HasUnsavedEdits) drawn again
    // from the document.
    void RefreshAfterEdit();
    // ---- end of the after-edit block ----

    // Page change (form2.cpp).
    void PageControl1Change(int index);

    // ---- Character lists (form_font_buttons.cpp) ----
    void Button1Click();  // 文字到桌面
    void Button3Click();  // 文字去重复
    [[nodiscard]] const FontLibrary& Font() const { return document_.Font(); }
    // 文字到数据 (form_font_buttons.cpp): draws with the generator page's raster settings
    // and shows its run there.
    void Button2Click();
    // ---- end of the character lists ----

    // ---- Desktop habits: fixed-name outputs, undo (form_dialogs.cpp, form_undo.cpp) ----
    // Undo and redo of the document's edits (Ctrl+Z; Ctrl+Y, Ctrl+Shift+Z). Each gives
    // whether a step was taken; the status bar names it.
    [[nodiscard]] bool Undo();
    [[nodiscard]] bool Redo();
    [[nodiscard]] int UndoSteps() const { return document_.UndoSteps(); }
    [[nodiscard]] int RedoSteps() const { return document_.RedoSteps(); }
    [[nodiscard]] bool HasUnsavedEdits() const { return document_.HasUnsavedEdits(); }
    // ---- end of the desktop habits block ----

    // What the tests and the screenshot read.
    [[nodiscard]] const FirmwareImage* Image() const { return document_.IsOpen() ? &document_.Image() : nullptr; }
    [[nodiscard]] const ModuleTable& Table() const { return document_.Table(); }
    [[nodiscard]] QString StatusPanelText(int panel) const;
    // The module grid in its own coordinates: row 0 is the title row.
    [[nodiscard]] int GridRowCount() const;
    [[nodiscard]] QString GridCell(int column, int row) const;
    // The selected row (from 1), or 0 when no module row is selected.
    [[nodiscard]] int GridRow() const;
    void SelectGridRow(int row);
    [[nodiscard]] bool Busy() const { return busy_; }

    // What the pages share: the status bar, the busy run, the write options of every
    // output (the open image is never replaced) and the control builders.
    void SetStatusPanel(int panel, const QString& text);
    // Runs `work` on a worker thread while the window stays live with a busy cursor
    // and every action waits.
    void RunWhileBusy(const std::function<void()>& work);
    // A drawing run on the window's thread (the generator page's): every command waits;
    // with the live picture, which lets the window handle events, the actions are disabled.
    void BeginDrawingRun(bool live);
    void EndDrawingRun();
    // The desktop folder when it exists; otherwise tells the user and gives nothing.
    std::optional<QString> ExistingDesktop();
    // Where a fixed-name output on the desktop goes: `fixed` itself, or, when that file
    // exists, as the user answers (替换, 保留两者 with " (2)" ..., or 取消: nothing).
    std::optional<std::filesystem::path> DesktopTarget(const std::filesystem::path& fixed);
    // `done`, naming the file when it was kept beside an older one.
    static QString WrittenText(const QString& done, const std::filesystem::path& written, const std::filesystem::path& fixed);
    [[nodiscard]] WriteOptions OutputOptions() const { return WriteOptions{{document_.Image().path}, {}}; }
    static QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y);
    static QLineEdit* MakeEdit(QWidget* parent, const char* name, int x, int y, int w, int h);
    static QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    ImageDocument document_;
    std::unique_ptr<DesktopDialogs> dialogs_;
    void UpdateTitle();

    // Start-up (form2.cpp).
    void BuildFrame();
    void FormCreate();
    void FormShow();
    void ShowBusyIndicator(bool busy);

    // Pages, each built in its own file.
    void BuildModulePage(QWidget* page);       // form_modules.cpp
    void BuildKeepGlyphsBox();                 // form_font_buttons.cpp

    // Opening helpers (form_open.cpp).
    void FillModuleGrid();
    void OpenFontLibrary();
    // The font summary's four boxes and the library's picture from the document's library
    // (emptied without one).
    void ShowFontSummary();

    // Module button helpers (form_modules.cpp).
    // The selected module's index, or nothing after telling the user why not.
    std::optional<int> SelectedModule();
    // The file chosen in OpenDialog1 for an import into module i, refused before it is
    // read when it could never fit (ReadImportFile).
    std::optional<std::vector<std::uint8_t>> ReadChosenFile(int i, bool segment);
    void SetActionsEnabled(bool enabled);

    // ---- Desktop habits (form_dialogs.cpp, form_undo.cpp) ----
    // The module file an export writes: the module's name in the desktop folder (DesktopTarget).
    std::optional<std::filesystem::path> ExportTarget(int i, const QString& folder);
    void ExportModuleFile(int i, bool segment);
    // Focus in the file-name box would give Ctrl+Z to the name: after an open or a page
    // change the focus goes to the window, whose shortcuts undo and redo the edits.
    void LeaveFileNameBox();
    // Asks before edits would be lost; true when the caller may go on.
    [[nodiscard]] bool ConfirmDiscardEdits();
    // Shows the error of a failed step, or `done` after a successful one.
    template <class T>
    void ShowOutcome(const Result<T>& outcome, const QString& done) {
        dialogs_->ShowMessage(outcome ? done : QString::fromStdString(outcome.error().message));
    }
    // The end of an import into module i (form_modules.cpp); `name` is the module's name before it.
    void FinishModuleImport(const Status& imported, int i, const QString& name);
    [[nodiscard]] bool StepHistory(bool undo);
    void BuildUndoShortcuts();
    void UndoShortcut();
    void RedoShortcut();
    // ---- end of the desktop habits block ----

    bool busy_ = false;
    bool drawingLive_ = false;
    bool shownOnce_ = false;
    bool changingPageInCode_ = false;
    std::int64_t timingStartMs_ = 0;

public:
    // The controls, named as their objectNames.
    QLineEdit* Edit1 = nullptr;
    QPushButton* OpenFile = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QPushButton* GetDate = nullptr;
    QPushButton* SetDate = nullptr;
    QPushButton* GetDateA = nullptr;
    QPushButton* SetDateA = nullptr;
    QPushButton* SaveDate = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QLineEdit* Edit4 = nullptr;
    QLineEdit* Edit5 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QCheckBox* KeepGlyphs = nullptr;  // 保留原有字形: the text import keeps the glyphs the library holds
    QStatusBar* StatusBar1 = nullptr;
    QLabel* StatusPanel0 = nullptr;
    QLabel* StatusPanel1 = nullptr;
    QProgressBar* BusyIndicator = nullptr;

    // Module page.
    QTableWidget* StringGrid1 = nullptr;

    // The font library page, the picture page and the comparison page (their own classes).
    FontPage* TabSheet2 = nullptr;
    GeneratorPage* TabSheet3 = nullptr;
    PicturePage* TabSheet4 = nullptr;
    ComparePage* TabSheet5 = nullptr;
    TextPage* TabSheet6 = nullptr;  // 菜单文字
    // The mod buttons beside the open button (mod_actions.h).
    ModActions* Mods = nullptr;

    // The shared open dialog's filter in the "description|patterns" form; empty but
    // while a page sets its own ("bmp,jpg,png|*.bmp;*.jpg;*.jpeg;*.png" for the picture import).
    QString OpenDialog1Filter;
};

}  // namespace zelmor
