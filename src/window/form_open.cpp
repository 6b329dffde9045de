// Opening an image: by the open button, by a drop on the window, or from the command line.
#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>

#include "common/file_io.h"
#include "window/compare_page.h"
#include "window/text_page.h"
#include "window/font_page.h"
#include "window/form2.h"
#include "window/picture_page.h"
#include "window/qt_conversions.h"
#include "common/timing_text.h"

namespace zelmor {
namespace {

const QColor kEditedRowColour(255, 236, 179);

}  // namespace

void TForm2::OpenFileClick() {
    if (busy_) return;
    // OpenImage shows a refusal in the window itself; the click has nothing more to do.
    if (const auto path = dialogs_->OpenDialog1(OpenDialog1Filter)) (void)OpenImage(*path);
}

void TForm2::WMDropFiles(const QStringList& paths) {
    if (busy_ || paths.isEmpty()) return;
    (void)OpenImage(paths.front());  // a refusal is shown in the window itself
    // A page turned to in code is not a user's page change: the picture page is not filled.
    changingPageInCode_ = true;
    PageControl1->setCurrentIndex(0);
    changingPageInCode_ = false;
}

void TForm2::ResetWindow() {
    StringGrid1->clearContents();
    StringGrid1->clearSelection();
    StringGrid1->setCurrentCell(-1, -1);
    for (QLineEdit* edit : {Edit2, Edit3, Edit4, Edit5}) edit->clear();
    SetStatusPanel(0, QString());
    SetStatusPanel(1, QString());
    TabSheet4->Forget();
    TabSheet5->Clear();
    TabSheet6->Clear();
}

// The new file is read and checked before anything of the open image is touched: a file
// that cannot be read, or that is no firmware image, leaves the open image, its name in
// Edit1, the grid and the edits as they were (so a later save never names its copy after
// a file that is not open), and a message says why. Unsaved edits are asked about only
// when the new image will replace them.
bool TForm2::OpenImage(const QString& path) {
    if (busy_) return false;
    const std::int64_t started = TickCountMs();
    const QString name = QFileInfo(path).fileName();
    auto bytes = ReadInputFile(LocalPath(path), kMaxImageBytes, kImageLimitName);
    if (!bytes) {
        dialogs_->ShowMessage(QString::fromStdString(CannotOpenText(bytes.error().message)));
        return false;
    }
    if (!HasBootloaderName(*bytes)) {
        dialogs_->ShowMessage(QString::fromStdString(NotAnImageText(name.toStdString())));
        return false;
    }
    // The timing counts the read and the analysis, not the time the user takes to answer.
    const std::int64_t readingMs = TickCountMs() - started;
    if (!ConfirmDiscardEdits()) return false;
    ResetWindow();
    timingStartMs_ = TickCountMs() - readingMs;
    Edit1->setText(name);
    // The previous image's font library goes with its bytes, and so does its picture.
    TabSheet2->Clear();
    document_.Open(FirmwareImage{std::move(*bytes), LocalPath(path)});
    FillModuleGrid();
    SetStatusPanel(0, QString::fromStdString(OpenedStatusText(TickCountMs() - timingStartMs_)));
    TabSheet4->ShowSettings();
    UpdateTitle();

    timingStartMs_ = TickCountMs();
    OpenFontLibrary();
    if (PageControl1->currentWidget() == TabSheet6) TabSheet6->FillIfEdited();
    LeaveFileNameBox();
    return true;
}

void TForm2::LeaveFileNameBox() {
    if (focusWidget() == Edit1) setFocus();
}

// The grid shows the last walk of the bytes. A module whose CRC is wrong only because of
// an unsaved edit is marked as edited (its own colour and verdict), not as an error.
void TForm2::FillModuleGrid() {
    const ModuleTable& table = document_.Table();
    StringGrid1->setRowCount(table.count);
    for (int i = 0; i < table.count; ++i) {
        auto cells = ModuleGridRow(table.Module(i));
        const bool edited = document_.State().ModuleEdited(i);
        if (edited) cells[5] = kEditedVerdict;
        for (int column = 0; column < static_cast<int>(cells.size()); ++column) {
            auto* item = new QTableWidgetItem(QString::fromStdString(cells[static_cast<std::size_t>(column)]));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            if (edited) item->setBackground(kEditedRowColour);
            StringGrid1->setItem(i, column, item);
        }
    }
    StringGrid1->clearSelection();
    StringGrid1->setCurrentCell(-1, -1);
}

int TForm2::GridRowCount() const { return StringGrid1->rowCount() + 1; }

QString TForm2::GridCell(int column, int row) const {
    if (row == 0) {
        const QTableWidgetItem* title = StringGrid1->horizontalHeaderItem(column);
        return title ? title->text() : QString();
    }
    const QTableWidgetItem* item = StringGrid1->item(row - 1, column);
    return item ? item->text() : QString();
}

int TForm2::GridRow() const {
    const int current = StringGrid1->currentRow();
    return current >= 0 && StringGrid1->selectionModel()->isRowSelected(current, QModelIndex()) ? current + 1 : 0;
}

void TForm2::SelectGridRow(int row) {
    if (row < 1 || row >= GridRowCount()) return;
    StringGrid1->selectRow(row - 1);
}

}  // namespace zelmor
