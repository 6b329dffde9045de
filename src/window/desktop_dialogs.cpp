/*
 * Implements DesktopDialogs with Qt's modal boxes and dialogs, each shown over window_ under its
 * title. Both message boxes go through ShowBox, which fixes the text as plain text. Every open and
 * save dialog goes through ChooseOpenFile or ChooseSaveFile, which store the chosen file's folder
 * in lastFolder_; StartFolder reuses that folder while it is still a directory and falls back to
 * the desktop. ModSaveDialog always starts on the desktop, and AskModText and FontDialog1 return
 * nothing when cancelled.
 */
#include "window/desktop_dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>

#include "font/character_list.h"
#include "window/mod_actions.h"
#include "window/qt_conversions.h"

namespace zelmor {

// Qt gives an empty string when the platform reports no such location.
QString QtDesktopDialogs::DesktopFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

// Empty when the dialogs were made without a window.
QString QtDesktopDialogs::Title() const { return window_ ? window_->windowTitle() : QString(); }

// Every box shows its text as plain text: a mod's title or a module name is a stranger's
// text, and markup in it is shown, never obeyed.
void QtDesktopDialogs::ShowBox(QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, Title(), text, QMessageBox::Ok, window_);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void QtDesktopDialogs::ShowMessage(const QString& text) { ShowBox(QMessageBox::Information, text); }

void QtDesktopDialogs::ShowErrorBox(const QString& text) { ShowBox(QMessageBox::Critical, text); }

DesktopDialogs::Answer QtDesktopDialogs::AskQuestion(const Question& question) {
    QMessageBox box(QMessageBox::Question, Title(), question.text, QMessageBox::NoButton, window_);
    box.setTextFormat(Qt::PlainText);
    if (!question.yes.isEmpty()) box.addButton(QMessageBox::Yes)->setText(question.yes);
    if (!question.no.isEmpty()) box.addButton(QMessageBox::No)->setText(question.no);
    // Cancel is always present and is the default button, so Enter answers Cancel unless another
    // button has focus.
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    // A box closed without a button gives no clicked button, hence NoButton, which falls through
    // to Cancel.
    const auto clicked = box.standardButton(box.clickedButton());
    if (clicked == QMessageBox::Yes) return Answer::Yes;
    if (clicked == QMessageBox::No) return Answer::No;
    return Answer::Cancel;
}

QString QtDesktopDialogs::StartFolder() {
    // A remembered folder that has since been removed or renamed fails isDir, and the desktop is
    // used instead.
    if (!lastFolder_.isEmpty() && QFileInfo(lastFolder_).isDir()) return lastFolder_;
    return DesktopFolder();
}

// Keeps only the folder: choosing "C:/fw/a.bin" stores "C:/fw".
void QtDesktopDialogs::RememberFolder(const QString& chosenPath) { lastFolder_ = QFileInfo(chosenPath).absolutePath(); }

std::optional<QString> QtDesktopDialogs::ChooseOpenFile(const QString& filter) {
    const QString path = QFileDialog::getOpenFileName(window_, QString(), StartFolder(), QtFileFilter(filter));
    // An empty path is how getOpenFileName reports a cancel; nothing is remembered then.
    if (path.isEmpty()) return std::nullopt;
    RememberFolder(path);
    return path;
}

std::optional<QString> QtDesktopDialogs::OpenDialog1(const QString& filter) { return ChooseOpenFile(filter); }

std::optional<QString> QtDesktopDialogs::OpenDialog2() { return ChooseOpenFile(QString::fromUtf8(kTextFileFilter)); }

std::optional<QString> QtDesktopDialogs::ChooseSaveFile(const QString& folder, const QString& name, const QString& suffix,
                                                        const QString& filter) {
    QFileDialog dialog(window_);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // With an empty filter no name filter is set, so the dialog lists every file.
    if (!filter.isEmpty()) dialog.setNameFilter(QtFileFilter(filter));
    // SaveDialog1 proposes its default file name, and a typed "logo" comes back as "logo.bmp".
    dialog.setDefaultSuffix(suffix);
    dialog.setDirectory(folder);
    dialog.selectFile(name);
    // Only the first selected file is used; a rejected dialog leaves lastFolder_ as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString path = dialog.selectedFiles().front();
    RememberFolder(path);
    return path;
}

std::optional<QString> QtDesktopDialogs::SaveDialog1() {
    return ChooseSaveFile(StartFolder(), kSaveDialog1FileName, kSaveDialog1DefaultExt, QString());
}

// In the desktop folder, where every output of the window goes, whatever was used last.
std::optional<QString> QtDesktopDialogs::ModSaveDialog(const QString& name) {
    return ChooseSaveFile(DesktopFolder(), name, kModFileExtension, kModFileFilter);
}

std::optional<DesktopDialogs::ModText> QtDesktopDialogs::AskModText(const ModText& proposed) {
    QDialog dialog(window_);
    dialog.setWindowTitle("导出改版包");
    auto* title = new QLineEdit(proposed.title, &dialog);
    title->setObjectName("ModTitle");
    // The title box stops typing at the limit, but the note box has no limit, so the note is cut
    // to kMaxModNoteCharacters when it is returned.
    title->setMaxLength(kMaxModTitleCharacters);
    auto* note = new QPlainTextEdit(proposed.note, &dialog);
    note->setObjectName("ModNote");
    note->setFixedHeight(80);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText("确定");
    buttons->button(QDialogButtonBox::Cancel)->setText("取消");
    auto* layout = new QFormLayout(&dialog);
    layout->addRow("标题:", title);
    layout->addRow("说明:", note);
    layout->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Fixed width of 360 with the height the form layout asks for.
    dialog.resize(360, dialog.sizeHint().height());
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return ModText{title->text(), note->toPlainText().left(kMaxModNoteCharacters)};
}

std::optional<DesktopDialogs::FontChoice> QtDesktopDialogs::FontDialog1(const FontChoice& current, int pointSize) {
    bool accepted = false;
    const QFont start(current.family, pointSize, current.weight, current.italic);
    const QFont chosen = QFontDialog::getFont(&accepted, start, window_);
    if (!accepted) return std::nullopt;
    // The weight goes back as a plain int, the same form the QFont constructor above takes.
    return FontChoice{chosen.family(), static_cast<int>(chosen.weight()), chosen.italic()};
}

}  // namespace zelmor
