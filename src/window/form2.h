#pragma once
// The main window. It owns the one open image and its tables; every handler reads its
// controls, calls one core function and shows the result. Each page's handlers live in
// their own file (form_modules.cpp, form_font_page.cpp, form_generator_page.cpp,
// form_picture_page.cpp); opening and start-up are in form_open.cpp and form2.cpp.
#include <QWidget>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "common/bitmap.h"
#include "common/file_io.h"
#include "edit/image_state.h"
#include "font/font_library.h"
#include "font/rasterizer.h"
#include "image/image_diff.h"
#include "image/module_table.h"
#include "picture/picture_module.h"

class QCheckBox;
class QColor;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPainter;
class QPlainTextEdit;
class QProgressBar;
class QRect;
class QPushButton;
class QScrollBar;
class QStatusBar;
class QTabWidget;
class QTableWidget;

namespace zelmor {

// The window's title; "*" follows it while the open image has unsaved edits.
inline constexpr char kWindowTitle[] = "Zelmor数据分析器 V1.1";

class TForm2 : public QWidget {
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    // Seams the tests replace: message boxes, the open dialog, the desktop folder.
    std::function<void(const QString& text)> showMessage;
    // Returns the chosen path, or nothing when the user cancels.
    std::function<std::optional<QString>()> runOpenDialog1;
    // The desktop folder as the platform reports it (not created when missing).
    std::function<QString()> desktopFolder;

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

    // ---- After an edit (form_undo.cpp) ----
    // The image's state as the last walk of its bytes gave it (RewalkImage).
    [[nodiscard]] const ImageState& State() const { return state_; }
    // After every edit, undo, redo and save: the grid, the font summary and the title
    // ("*" while HasUnsavedEdits) drawn again from state_, which ApplyCheckedEdit and
    // RewalkImage have just rebuilt from the bytes.
    void RefreshAfterEdit();
    // ---- end of the after-edit block ----

    // Page change (form_picture_page.cpp).
    void PageControl1Change(int index);

    // ---- Font library page and character lists (form_font_page.cpp) ----
    // Seams the tests replace: the platform's error box (a typed entry that is no
    // integer) and OpenDialog2 (filter "txt|*.txt"), which gives the chosen path or nothing.
    std::function<void(const QString& text)> showErrorBox;
    std::function<std::optional<QString>()> runOpenDialog2;
    void Button1Click();  // 文字到桌面
    void Button3Click();  // 文字去重复
    void Button8Click();  // 显示字体点阵
    [[nodiscard]] const FontLibrary& Font() const { return font_; }
    // ---- end of the font library page ----

    // ---- Font generator page, the font choice and the text import ----
    // (form_generator_page.cpp; Button2Click in form_font_page.cpp)
    // The font as the font dialog takes and gives it: family, weight 100 to 900, italic.
    struct FontChoice {
        QString family;
        int weight = 700;
        bool italic = false;
    };
    // Seam the tests replace: the font dialog, opened on the current font; gives the chosen
    // font, or nothing when the user cancels.
    std::function<std::optional<FontChoice>(const FontChoice& current)> runFontDialog;
    void DrawPreview();
    void Edit7Change();
    void Edit8Change();
    void ScrollBar1Scroll(int position);
    void ScrollBar2Scroll(int position);
    void ScrollBar3Scroll(int position);
    // Paints one cell of the dot grid: red when its text ends with a space.
    void StringGrid2DrawCell(QPainter& painter, int column, int row, const QRect& rect);
    void Button4Click();  // 字体选择钮
    void Button5Click();  // 生成小字库
    void Button6Click();  // 生成标准字库
    void Button7Click();  // 导入文本
    void Button2Click();  // 文字到数据
    [[nodiscard]] const RasterSettings& Raster() const { return raster_; }
    // ---- end of the font generator page ----

    // ---- Desktop habits: dialogs, questions, undo (form_dialogs.cpp, form_undo.cpp) ----
    // A question with the answers Yes and No under the given labels (an empty label leaves
    // the button out) and Cancel; closing the box is Cancel. Seam the tests replace.
    enum class Answer { Yes, No, Cancel };
    struct Question {
        QString text;
        QString yes;
        QString no;
    };
    std::function<Answer(const Question& question)> askQuestion;
    // Where the next file dialog starts: the desktop folder, then the folder last used.
    [[nodiscard]] QString DialogStartFolder() const;
    // Undo and redo of the edits since the image was opened (Ctrl+Z; Ctrl+Y, Ctrl+Shift+Z).
    // At most kUndoSteps steps and kUndoMemoryBytes of kept images; the oldest go first.
    static constexpr int kUndoSteps = 30;
    static constexpr std::size_t kUndoMemoryBytes = std::size_t{256} << 20;
    // Each gives whether a step was taken; the status bar names it.
    [[nodiscard]] bool Undo();
    [[nodiscard]] bool Redo();
    [[nodiscard]] int UndoSteps() const { return static_cast<int>(undo_.size()); }
    [[nodiscard]] int RedoSteps() const { return static_cast<int>(redo_.size()); }
    // Edits made since the image was opened or last saved, not undone.
    [[nodiscard]] bool HasUnsavedEdits() const { return imageOpen_ && stateSerial_ != savedSerial_; }
    // ---- end of the desktop habits block ----

    // What the tests and the screenshot read.
    [[nodiscard]] const FirmwareImage* Image() const { return imageOpen_ ? &image_ : nullptr; }
    [[nodiscard]] const ModuleTable& Table() const { return table_; }
    [[nodiscard]] QString StatusPanelText(int panel) const;
    // The module grid in its own coordinates: row 0 is the title row.
    [[nodiscard]] int GridRowCount() const;
    [[nodiscard]] QString GridCell(int column, int row) const;
    // The selected row (from 1), or 0 when no module row is selected.
    [[nodiscard]] int GridRow() const;
    void SelectGridRow(int row);
    [[nodiscard]] bool Busy() const { return busy_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The open image's walked state; table_ and font_ name its parts.
    ImageState state_;
    void UpdateTitle();

    // Start-up (form2.cpp).
    void BuildFrame();
    void FormCreate();
    void FormShow();
    void SetStatusPanel(int panel, const QString& text);
    void ShowBusyIndicator(bool busy);
    QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y);
    QLineEdit* MakeEdit(QWidget* parent, const char* name, int x, int y, int w, int h);
    QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h);

    // Pages, each built in its own file.
    void BuildModulePage(QWidget* page);       // form_modules.cpp
    void BuildFontPage(QWidget* page);         // form_font_page.cpp
    void BuildGeneratorPage(QWidget* page);    // form_generator_page.cpp
    void BuildPicturePage(QWidget* page);      // form_picture_page.cpp

    // Opening helpers (form_open.cpp).
    void FillModuleGrid();
    void ShowImageSettings();
    // A settings byte as the open showed it in its selector: a save stores the image's own
    // byte again while the user has left the selector as shown (a mode byte the selector
    // cannot show, 2 to 255, would otherwise be saved as 0xFF).
    struct ShownSetting {
        int byte = -1;
        int index = -1;
        QString text;
    };
    ShownSetting shownMode_, shownDwell_;
    static int SettingToStore(const QComboBox* box, const ShownSetting& shown);
    void OpenFontLibrary();
    // The font summary's four boxes and the library's picture from font_ (emptied without one).
    void ShowFontSummary();

    // Module button helpers (form_modules.cpp).
    // The selected module's index, or nothing after telling the user why not.
    std::optional<int> SelectedModule();
    // The desktop folder when it exists; otherwise tells the user and gives nothing.
    std::optional<QString> ExistingDesktop();
    // The file chosen in OpenDialog1 for an import into module i, refused before it is
    // read when it could never fit (ReadImportFile).
    std::optional<std::vector<std::uint8_t>> ReadChosenFile(int i, bool segment);
    // What every output of the window is written with: the open image is never replaced.
    WriteOptions OutputOptions() const { return WriteOptions{{image_.path}, {}}; }
    // Runs `work` on a worker thread while the window stays live with a busy cursor
    // and every action waits.
    void RunWhileBusy(const std::function<void()>& work);
    void SetActionsEnabled(bool enabled);

    // Picture page (form_picture_page.cpp).
    void ShowPictureInfo();
    // After an edit, once the page is filled: its size and room figures from the edited
    // bytes, and, when `redraw`, the picture decoded again from them.
    void RefreshPicturePage(bool redraw);

    // ---- Font library page (form_font_page.cpp) ----
    // Draws a core picture into Image1.
    void ShowPicture1(const Bitmap& picture);
    FontLibrary& font_ = state_.font;
    // ---- end of the font library page ----

    // ---- Font generator page (form_generator_page.cpp) ----
    // The run of the rasterizer's callbacks: the progress bar and, with 生成预览 ticked, the
    // live picture, while every other command of the window waits.
    RenderCallbacks GeneratorCallbacks();
    void BeginRender();
    void EndRender();
    void ShowRenderResult(const RenderResult& result);
    void ShowPicture2(const Bitmap& picture);
    void ShowCodeWithoutCharacter(const QString& message);
    RasterSettings raster_;
    bool rendering_ = false;
    // ---- end of the font generator page ----

    // ---- Desktop habits (form_dialogs.cpp, form_undo.cpp) ----
    void SetStandardDialogs();
    std::optional<QString> ChooseOpenFile(const QString& filter);
    std::optional<QString> ChooseSaveFile();
    void RememberDialogFolder(const QString& chosenPath);
    QString lastDialogFolder_;
    // The module file an export writes: the module's name in the desktop folder, or, when
    // that file exists, as the user answers (replace, or keep both with " (2)" ...).
    std::optional<std::filesystem::path> ExportTarget(int i, const QString& folder);
    void ExportModuleFile(int i, bool segment);
    // Clears what an image showed on every page (after a file that is no image).
    void ClearShownImage();
    // Asks before edits would be lost; true when the caller may go on.
    [[nodiscard]] bool ConfirmDiscardEdits();
    // What an undo step restores: the bytes with the state walked from them (and its
    // records of edited ranges and imports, which the next save checks), and the pages.
    struct UndoState {
        std::vector<std::uint8_t> bytes;
        ImageState edit;
        PictureModule picture;
        bool pictureShown = false;
        std::vector<std::uint8_t> shownPicture;
        int modeIndex = -1, dwellIndex = -1;
        QString modeText, dwellText;
        std::uint64_t serial = 0;
    };
    struct UndoStep {
        QString label;
        UndoState state;
    };
    [[nodiscard]] UndoState CaptureState() const;
    void RestoreState(UndoState state);
    // Records the edit named `label` that changed the image from `before` (nothing when
    // the image is as it was).
    void RecordEdit(const QString& label, UndoState before);
    // Shows the error of a failed step, or `done` after a successful one.
    template <class T>
    void ShowOutcome(const Result<T>& outcome, const QString& done) {
        showMessage(outcome ? done : QString::fromStdString(outcome.error().message));
    }
    // The end of an import into module i (form_modules.cpp); `name` is the module's name before it.
    void FinishModuleImport(const Status& imported, int i, const QString& name, const QString& label, UndoState before);
    void ResetHistory();
    void TrimHistory();
    [[nodiscard]] bool StepHistory(std::deque<UndoStep>& from, std::deque<UndoStep>& to, const QString& done, const QString& none);
    void SettingsEdited();
    void BuildUndoShortcuts();
    void UndoShortcut();
    void RedoShortcut();
    std::deque<UndoStep> undo_, redo_;
    std::uint64_t stateSerial_ = 0, savedSerial_ = 0, nextSerial_ = 1;
    int shownModeIndex_ = -1, shownDwellIndex_ = -1;
    QString shownModeText_, shownDwellText_;
    // ---- end of the desktop habits block ----

    FirmwareImage image_;
    ModuleTable& table_ = state_.table;
    bool imageOpen_ = false;
    bool pictureShown_ = false;
    bool busy_ = false;
    bool shownOnce_ = false;
    bool changingPageInCode_ = false;
    std::int64_t timingStartMs_ = 0;

public:
    // The controls, named as their objectNames.
    QLineEdit* Edit1 = nullptr;
    QPushButton* OpenFile = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QWidget* TabSheet3 = nullptr;
    QWidget* TabSheet4 = nullptr;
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
    QStatusBar* StatusBar1 = nullptr;
    QLabel* StatusPanel0 = nullptr;
    QLabel* StatusPanel1 = nullptr;
    QProgressBar* BusyIndicator = nullptr;

    // Module page.
    QTableWidget* StringGrid1 = nullptr;

    // Font library page.
    QLabel* Image1 = nullptr;
    QLineEdit* Edit11 = nullptr;
    QLineEdit* Edit12 = nullptr;
    QLineEdit* Edit13 = nullptr;
    QLineEdit* Edit14 = nullptr;
    QPushButton* Button8 = nullptr;

    // Font generator page.
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* Button5 = nullptr;
    QPushButton* Button6 = nullptr;
    QPushButton* Button7 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLineEdit* Edit6 = nullptr;
    QLabel* Label7 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Image2 = nullptr;
    QLineEdit* Edit7 = nullptr;
    QLineEdit* Edit8 = nullptr;
    QLineEdit* Edit9 = nullptr;
    QLineEdit* Edit10 = nullptr;
    QTableWidget* StringGrid2 = nullptr;
    QScrollBar* ScrollBar1 = nullptr;
    QScrollBar* ScrollBar2 = nullptr;
    QScrollBar* ScrollBar3 = nullptr;
    // Which face draws the preview and the libraries (a substitute when the chosen face is missing).
    QLabel* DrawingFaceLabel = nullptr;

    // Picture page.
    QFrame* Panel1 = nullptr;
    QLabel* Image3 = nullptr;
    QLabel* Label18 = nullptr;
    QLabel* Label22 = nullptr;
    QLineEdit* Edit15 = nullptr;
    QLineEdit* Edit16 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QPushButton* Button9 = nullptr;
    QPushButton* Button10 = nullptr;

    // ---- Boot picture page: export and import (form_picture_page.cpp) ----
    // The shared open dialog's filter in the "description|patterns" form; empty but
    // during the picture import, which sets "bmp,jpg|*.bmp;*.jpg".
    QString OpenDialog1Filter;
    // SaveDialog1: the proposed name and the extension added to a name without one.
    const QString SaveDialog1FileName = "Zelmor.bmp";
    const QString SaveDialog1DefaultExt = "bmp";
    // Seam the tests replace: returns the chosen path, or nothing when the user cancels.
    std::function<std::optional<QString>()> runSaveDialog1;
    void Button9Click();
    void Button10Click();
    void ExportPicture();
    void ImportPicture();
    // What the tests read: the picture module's figures and the 24-bit BMP file image
    // that Image3 shows (empty when it shows nothing).
    [[nodiscard]] const PictureModule& Picture() const { return picture_; }
    [[nodiscard]] bool PictureShown() const { return pictureShown_; }
    [[nodiscard]] const std::vector<std::uint8_t>& ShownPicture() const { return shownPicture_; }
    // How often the page has been filled since the window was made.
    [[nodiscard]] int PictureFills() const { return pictureFills_; }

private:
    void ShowPictureBitmap(std::vector<std::uint8_t> bitmap);
    PictureModule picture_;
    std::vector<std::uint8_t> shownPicture_;
    int pictureFills_ = 0;
    // ---- end of the boot picture page block ----

public:
    // ---- Comparison page "固件对比" (form_compare_page.cpp) ----
    QWidget* TabSheet5 = nullptr;
    QLabel* Label28 = nullptr;
    QLineEdit* Edit17 = nullptr;         // the second image's file name
    QPushButton* Button11 = nullptr;     // 选择对比固件: OpenDialog1, then CompareWith
    QTableWidget* StringGrid3 = nullptr; // one row per module, coloured by status
    QPlainTextEdit* Memo2 = nullptr;     // settings, font, picture lines; a module's first differing bytes
    void Button11Click();
    // The open image, as it is in memory, against the image file at `path`; false (after a
    // message) when that file cannot be read or is not an image.
    [[nodiscard]] bool CompareWith(const QString& path);
    void StringGrid3DblClick(int row);
    [[nodiscard]] const ImageDiff& Comparison() const { return compare_.diff; }
    [[nodiscard]] static QColor CompareStatusColour(ModuleDiffStatus status);

private:
    void BuildComparePage(QWidget* page);
    void ClearComparePage();
    // Both images as they were compared, so a double click reads the same bytes.
    struct ComparedImages {
        std::vector<std::uint8_t> a, b;
        ModuleTable tableA, tableB;
        ImageDiff diff;
    };
    ComparedImages compare_;
    // ---- end of the comparison page ----
};

}  // namespace zelmor
