// The module page (the module grid) and the five module buttons below the pages.
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QTableWidget>

#include <thread>

#include "common/file_io.h"
#include "common/file_name.h"
#include "image/image_check.h"
#include "image/module_io.h"
#include "window/form2.h"
#include "window/picture_page.h"
#include "window/qt_conversions.h"

namespace zelmor {
namespace {

// The grid has 11 data rows under the title row before an image is open; FillModuleGrid later sets
// the row count to the module count.
constexpr int kGridRowsBeforeImage = 11;  // below the title row
constexpr int kGridRowHeight = 20;
// The eight column widths in order; they add up to 534 of the grid's 566 pixels.
constexpr int kGridColumnWidths[8] = {96, 64, 60, 65, 66, 72, 69, 42};

}  // namespace

void TForm2::BuildModulePage(QWidget* page) {
    StringGrid1 = new QTableWidget(kGridRowsBeforeImage, 8, page);
    StringGrid1->setObjectName("StringGrid1");
    StringGrid1->setGeometry(0, 0, 566, 253);
    // The hidden row header still sizes the rows: each row is fixed at 20 pixels, as is the title
    // row.
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setMinimumSectionSize(1);
    StringGrid1->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
    StringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    StringGrid1->horizontalHeader()->setFixedHeight(kGridRowHeight);
    StringGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    StringGrid1->horizontalHeader()->setHighlightSections(false);
    StringGrid1->horizontalHeader()->setSectionsClickable(false);
    for (int column = 0; column < 8; ++column) StringGrid1->setColumnWidth(column, kGridColumnWidths[column]);
    // Whole rows are selected, and GridRow counts the current row only while it is selected, so a
    // bare current cell picks no module.
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setShowGrid(true);
    StringGrid1->setWordWrap(false);
    StringGrid1->setTextElideMode(Qt::ElideNone);
    QPalette navy = StringGrid1->palette();
    navy.setColor(QPalette::Text, QColor(0, 0, 128));
    navy.setColor(QPalette::ButtonText, QColor(0, 0, 128));
    StringGrid1->setPalette(navy);
    StringGrid1->horizontalHeader()->setPalette(navy);
}

// Turns the grid selection into a zero-based module index, or tells the user why there is none.
// GridRow counts the title as row 0 and gives 0 without a selection, so data row 3 is module 2.
std::optional<int> TForm2::SelectedModule() {
    if (!document_.IsOpen()) {
        dialogs_->ShowMessage(kOpenImageFirstText);
        return std::nullopt;
    }
    const int row = GridRow();
    if (row < 1 || !document_.Table().HasModule(row - 1)) {
        dialogs_->ShowMessage("请先选择一个模块");
        return std::nullopt;
    }
    return row - 1;
}

std::optional<QString> TForm2::ExistingDesktop() {
    const QString folder = dialogs_->DesktopFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        dialogs_->ShowMessage("桌面文件夹不存在: " + folder);
        return std::nullopt;
    }
    return folder;
}

// Uses whatever filter the caller set in OpenDialog1Filter. A cancelled dialog yields nothing
// silently; a file that ReadImportFile refuses for module i and the segment flag is told.
std::optional<std::vector<std::uint8_t>> TForm2::ReadChosenFile(int i, bool segment) {
    const auto path = dialogs_->OpenDialog1(OpenDialog1Filter);
    if (!path) return std::nullopt;
    auto bytes = ReadImportFile(LocalPath(*path), document_.Table(), i, static_cast<std::int64_t>(document_.Bytes().size()), segment);
    if (!bytes) {
        dialogs_->ShowMessage(QString::fromStdString(bytes.error().message));
        return std::nullopt;
    }
    return std::move(*bytes);
}

// Only direct children are switched, which in Qt also disables their descendants; StatusBar1 stays
// enabled.
void TForm2::SetActionsEnabled(bool enabled) {
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child != StatusBar1) child->setEnabled(enabled);
    }
}

// Runs work on a second thread while a local event loop keeps the window painting, and busy_ makes
// clicks that arrive meanwhile return early. Work must not touch widgets, which belong to the
// window's thread.
void TForm2::RunWhileBusy(const std::function<void()>& work) {
    busy_ = true;
    SetActionsEnabled(false);
    ShowBusyIndicator(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QEventLoop loop;
    // The captures by reference hold because the thread is joined before this function returns.
    std::thread worker([&] {
        work();
        // A queued quit waits until the loop processes events, so it ends the loop even when work
        // finishes before loop.exec starts.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    QApplication::restoreOverrideCursor();
    ShowBusyIndicator(false);
    SetActionsEnabled(true);
    busy_ = false;
}

// busy_ is always set, but actions are disabled only for a live run; EndDrawingRun must follow to
// undo both.
void TForm2::BeginDrawingRun(bool live) {
    busy_ = true;
    drawingLive_ = live;
    if (drawingLive_) SetActionsEnabled(false);
}

void TForm2::EndDrawingRun() {
    if (drawingLive_) SetActionsEnabled(true);
    drawingLive_ = false;
    busy_ = false;
}

void TForm2::GetDateClick() {
    if (busy_) return;
    const auto i = SelectedModule();
    if (!i) return;
    if (*i == 0) {
        dialogs_->ShowMessage(kUseSegmentExportText);
        return;
    }
    ExportModuleFile(*i, false);
}

void TForm2::GetDateAClick() {
    if (busy_) return;
    const auto i = SelectedModule();
    if (!i) return;
    ExportModuleFile(*i, true);
}

// Packing a large module takes seconds: it runs off the window's thread.
void TForm2::SetDateClick() {
    if (busy_) return;
    const auto i = SelectedModule();
    if (!i) return;
    const auto file = ReadChosenFile(*i, false);
    if (!file) return;
    // The name is taken before the import, which can change the table.
    const QString name = QString::fromStdString(ModuleNameText(document_.Table().modules[*i]));
    Status imported;
    // imported is written on the worker thread and read only after the join.
    RunWhileBusy([&] { imported = document_.ImportModule(*i, *file, ImportLabel(name.toStdString(), false)); });
    FinishModuleImport(imported, *i, name);
}

void TForm2::SetDateAClick() {
    if (busy_) return;
    const auto i = SelectedModule();
    if (!i) return;
    const auto file = ReadChosenFile(*i, true);
    if (!file) return;
    const QString name = QString::fromStdString(ModuleNameText(document_.Table().modules[*i]));
    const Status imported = document_.ImportSegment(*i, *file, ImportLabel(name.toStdString(), true));
    FinishModuleImport(imported, *i, name);
}

// After an import into module i: the picture page when the picture module took new bytes
// (it shows the picture they hold), the refreshed view, and the outcome.
void TForm2::FinishModuleImport(const Status& imported, int i, const QString& name) {
    const ModuleTable& table = document_.Table();
    // The picture page is refreshed only after a successful import into the picture module; the
    // view refresh follows whatever the outcome.
    if (imported && table.Picture() && i == table.PictureIndex()) TabSheet4->Refresh(true);
    RefreshAfterEdit();
    ShowOutcome(imported, QString::fromStdString(ImportedText(name.toStdString())));
}

// Only the file-name part of Edit1 names the copy, so a typed path never leaves the
// desktop; and the copy never replaces the opened file.
void TForm2::SaveDateClick() {
    if (busy_) return;
    if (!document_.IsOpen()) {
        dialogs_->ShowMessage(kOpenImageFirstText);
        return;
    }
    const auto folder = ExistingDesktop();
    if (!folder) return;
    const std::string name = SavedImageName(FileNamePart(Edit1->text().toStdString()));
    const std::filesystem::path target = LocalPath(*folder) / name;
    if (SameFile(target, document_.Image().path)) {
        dialogs_->ShowMessage("不能覆盖已打开的文件: " + QString::fromStdString(target.string()));
        return;
    }
    // The selectors as the user left them are what the save stores.
    TabSheet4->TakeSettings();
    // A damaged image is written only when the user says so.
    const auto damage = FindDamage(document_.Bytes(), document_.Table(), true);
    // Becomes true only after the user agrees to save despite the damage.
    bool allowDamaged = false;
    if (!damage.empty()) {
        if (dialogs_->AskQuestion({QString::fromStdString(DamagedSaveQuestion(damage)), kSaveAnyway, kDoNotSave}) !=
            Answer::Yes) {
            RefreshAfterEdit();
            return;
        }
        allowDamaged = true;
    }
    const auto saved = document_.Save(target, OutputOptions(), allowDamaged);
    // The view is refreshed before any message, whether or not the save succeeded.
    RefreshAfterEdit();
    if (!saved) {
        dialogs_->ShowMessage(QString::fromStdString(saved.error().message));
        return;
    }
    dialogs_->ShowMessage(kSavedText);
}

}  // namespace zelmor
