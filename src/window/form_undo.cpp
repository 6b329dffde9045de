// Undo and redo of the document's edits, and the question before unsaved edits would be
// lost (closing the window, opening another image). An undo or redo refreshes the pages
// as an edit does.
#include <QKeySequence>
#include <QShortcut>
#include <QTabWidget>

#include "window/form2.h"
#include "window/compare_page.h"
#include "window/text_page.h"
#include "window/picture_page.h"

namespace zelmor {

void TForm2::BuildUndoShortcuts() {
    const auto add = [this](const QKeySequence& keys, void (TForm2::*step)()) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, step);
    };
    add(QKeySequence(Qt::CTRL | Qt::Key_Z), &TForm2::UndoShortcut);
    add(QKeySequence(Qt::CTRL | Qt::Key_Y), &TForm2::RedoShortcut);
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &TForm2::RedoShortcut);
}

// With nothing to undo or redo, the status bar already says so.
void TForm2::UndoShortcut() { (void)Undo(); }

void TForm2::RedoShortcut() { (void)Redo(); }

bool TForm2::Undo() { return StepHistory(true); }

bool TForm2::Redo() { return StepHistory(false); }

bool TForm2::StepHistory(bool undo) {
    if (busy_ || !document_.IsOpen()) return false;
    const auto label = undo ? document_.Undo() : document_.Redo();
    if (!label) {
        SetStatusPanel(0, QString::fromStdString(NothingToStepText(undo)));
        return false;
    }
    TabSheet4->Refresh(true);
    RefreshAfterEdit();
    SetStatusPanel(0, QString::fromStdString(SteppedText(undo, *label)));
    return true;
}

// Save, discard or stay: true when the caller may go on. A failed save keeps the edits.
bool TForm2::ConfirmDiscardEdits() {
    if (!HasUnsavedEdits()) return true;
    const Answer answer =
        dialogs_->AskQuestion({kUnsavedEditsQuestion, kSave, kDoNotSave});
    if (answer == Answer::Cancel) return false;
    if (answer == Answer::No) return true;
    SaveDateClick();
    return !HasUnsavedEdits();
}

void TForm2::UpdateTitle() { setWindowTitle(QString::fromUtf8(kWindowTitle) + (HasUnsavedEdits() ? " *" : "")); }

// What an edit changes on the pages: the module grid (keeping the selected row), the font
// summary and the library's picture, the picture page's figures and selectors, the title,
// and the comparison when its page is the one shown (another page compares when shown).
void TForm2::RefreshAfterEdit() {
    const int row = GridRow();
    FillModuleGrid();
    SelectGridRow(row);
    ShowFontSummary();
    TabSheet4->Refresh(false);
    UpdateTitle();
    if (PageControl1->currentWidget() == TabSheet5) TabSheet5->CompareAgainIfEdited();
    if (PageControl1->currentWidget() == TabSheet6) TabSheet6->FillIfEdited();
}

}  // namespace zelmor
