// Undo and redo of the edits made to the open image before it is saved, and the question
// before unsaved edits would be lost (closing the window, opening another image).
// Each step keeps the whole image as it was with the tables and what the pages showed of
// it; an undo or redo puts them back and refreshes the pages as an edit does.
#include <QComboBox>
#include <QKeySequence>
#include <QShortcut>
#include <QTabWidget>

#include "window/form2.h"

namespace zelmor {
namespace {

// What a kept step holds: the image, the shown picture and the imported data the next
// save checks.
std::size_t StateBytes(const std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& shown,
                       const std::vector<ImportedData>& imports) {
    std::size_t total = bytes.size() + shown.size();
    for (const ImportedData& imported : imports) total += imported.bytes.size();
    return total;
}

}  // namespace

void TForm2::BuildUndoShortcuts() {
    const auto add = [this](const QKeySequence& keys, void (TForm2::*step)()) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, step);
    };
    add(QKeySequence(Qt::CTRL | Qt::Key_Z), &TForm2::UndoShortcut);
    add(QKeySequence(Qt::CTRL | Qt::Key_Y), &TForm2::RedoShortcut);
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &TForm2::RedoShortcut);
    // A user's choice in a settings selector is an edit of the image to come.
    for (QComboBox* box : {ComboBox1, ComboBox2})
        connect(box, &QComboBox::activated, this, [this] { SettingsEdited(); });
}

// With nothing to undo or redo, the status bar already says so.
void TForm2::UndoShortcut() { (void)Undo(); }

void TForm2::RedoShortcut() { (void)Redo(); }

TForm2::UndoState TForm2::CaptureState() const {
    UndoState state;
    state.bytes = image_.bytes;
    state.edit = state_;
    state.picture = picture_;
    state.pictureShown = pictureShown_;
    state.shownPicture = shownPicture_;
    state.modeIndex = ComboBox2->currentIndex();
    state.modeText = ComboBox2->currentText();
    state.dwellIndex = ComboBox1->currentIndex();
    state.dwellText = ComboBox1->currentText();
    state.serial = stateSerial_;
    return state;
}

// The image and the pages as they were; the state is walked again from the restored
// bytes (keeping the step's records of edits and imports); then what an edit refreshes.
void TForm2::RestoreState(UndoState state) {
    image_.bytes = std::move(state.bytes);
    state_ = std::move(state.edit);
    RewalkImage(image_.bytes, state_, EditKind::Restore);
    picture_ = state.picture;
    pictureShown_ = state.pictureShown;
    ShowPictureBitmap(std::move(state.shownPicture));
    for (auto [box, index, text] : {std::tuple{ComboBox2, state.modeIndex, state.modeText},
                                    std::tuple{ComboBox1, state.dwellIndex, state.dwellText}}) {
        box->setCurrentIndex(index);
        box->setEditText(text);
    }
    shownModeIndex_ = state.modeIndex;
    shownModeText_ = state.modeText;
    shownDwellIndex_ = state.dwellIndex;
    shownDwellText_ = state.dwellText;
    stateSerial_ = state.serial;
    RefreshAfterEdit();
}

void TForm2::RecordEdit(const QString& label, UndoState before) {
    const bool selectorsChanged = before.modeIndex != ComboBox2->currentIndex() ||
                                  before.modeText != ComboBox2->currentText() ||
                                  before.dwellIndex != ComboBox1->currentIndex() ||
                                  before.dwellText != ComboBox1->currentText();
    if (!selectorsChanged && before.bytes == image_.bytes) return;
    undo_.push_back({label, std::move(before)});
    redo_.clear();
    stateSerial_ = nextSerial_++;
    shownModeIndex_ = ComboBox2->currentIndex();
    shownModeText_ = ComboBox2->currentText();
    shownDwellIndex_ = ComboBox1->currentIndex();
    shownDwellText_ = ComboBox1->currentText();
    TrimHistory();
    UpdateTitle();
}

// The selector already shows the user's choice: the step goes back to what it showed before.
void TForm2::SettingsEdited() {
    if (!imageOpen_ || busy_) return;
    UndoState before = CaptureState();
    before.modeIndex = shownModeIndex_;
    before.modeText = shownModeText_;
    before.dwellIndex = shownDwellIndex_;
    before.dwellText = shownDwellText_;
    RecordEdit("画面设置", std::move(before));
}

// At most kUndoSteps steps back and kUndoMemoryBytes kept; the oldest go first.
void TForm2::TrimHistory() {
    const auto kept = [this] {
        std::size_t bytes = 0;
        for (const auto* steps : {&undo_, &redo_})
            for (const UndoStep& step : *steps) bytes += StateBytes(step.state.bytes, step.state.shownPicture, step.state.edit.imports);
        return bytes;
    };
    while (static_cast<int>(undo_.size()) > kUndoSteps) undo_.pop_front();
    while (!undo_.empty() && kept() > kUndoMemoryBytes) undo_.pop_front();
    while (!redo_.empty() && kept() > kUndoMemoryBytes) redo_.pop_front();
}

void TForm2::ResetHistory() {
    undo_.clear();
    redo_.clear();
    stateSerial_ = savedSerial_ = nextSerial_++;
    shownModeIndex_ = ComboBox2->currentIndex();
    shownModeText_ = ComboBox2->currentText();
    shownDwellIndex_ = ComboBox1->currentIndex();
    shownDwellText_ = ComboBox1->currentText();
    UpdateTitle();
}

bool TForm2::Undo() { return StepHistory(undo_, redo_, "已撤销: ", "没有可撤销的修改"); }

bool TForm2::Redo() { return StepHistory(redo_, undo_, "已重做: ", "没有可重做的修改"); }

// Takes the last step of `from` back to its state; the state left goes onto `to`.
bool TForm2::StepHistory(std::deque<UndoStep>& from, std::deque<UndoStep>& to, const QString& done,
                         const QString& none) {
    if (busy_ || !imageOpen_) return false;
    if (from.empty()) {
        SetStatusPanel(0, none);
        return false;
    }
    UndoStep step = std::move(from.back());
    from.pop_back();
    to.push_back({step.label, CaptureState()});
    RestoreState(std::move(step.state));
    SetStatusPanel(0, done + step.label);
    return true;
}

// Save, discard or stay: true when the caller may go on. A failed save keeps the edits.
bool TForm2::ConfirmDiscardEdits() {
    if (!HasUnsavedEdits()) return true;
    const Answer answer =
        askQuestion({"当前固件有未保存的修改,是否先保存到桌面?", "保存", "不保存"});
    if (answer == Answer::Cancel) return false;
    if (answer == Answer::No) return true;
    SaveDateClick();
    return !HasUnsavedEdits();
}

void TForm2::UpdateTitle() { setWindowTitle(QString::fromUtf8(kWindowTitle) + (HasUnsavedEdits() ? " *" : "")); }

// What an edit changes on the pages: the module grid (keeping the selected row), the font
// summary and the library's picture, the picture page's figures, and the title.
void TForm2::RefreshAfterEdit() {
    const int row = GridRow();
    FillModuleGrid();
    SelectGridRow(row);
    ShowFontSummary();
    RefreshPicturePage(false);
    UpdateTitle();
}

}  // namespace zelmor
