// The standard dialogs as a desktop user expects them: file dialogs that start in the
// desktop folder the window writes to and then where the user last went, questions in
// message boxes, and fixed-name outputs that never replace a file without asking.
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "common/file_io.h"
#include "common/file_name.h"
#include "font/character_list.h"
#include "image/image_check.h"
#include "image/module_io.h"
#include "window/form2.h"
#include "window/qt_conversions.h"

namespace zelmor {

void TForm2::SetStandardDialogs() {
    runOpenDialog1 = [this] { return ChooseOpenFile(QtFileFilter(OpenDialog1Filter)); };
    runOpenDialog2 = [this] { return ChooseOpenFile(QtFileFilter(QString::fromUtf8(kTextFileFilter))); };
    runSaveDialog1 = [this] { return ChooseSaveFile(); };
    showErrorBox = [this](const QString& text) { ShowMessageBox(QMessageBox::Critical, text); };
    askQuestion = [this](const Question& question) {
        QMessageBox box(QMessageBox::Question, windowTitle(), question.text, QMessageBox::NoButton, this);
        // A mod's title or a module name is a stranger's text: markup in it is shown, never obeyed.
        box.setTextFormat(Qt::PlainText);
        if (!question.yes.isEmpty()) box.addButton(QMessageBox::Yes)->setText(question.yes);
        if (!question.no.isEmpty()) box.addButton(QMessageBox::No)->setText(question.no);
        box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Cancel);
        box.exec();
        const auto clicked = box.standardButton(box.clickedButton());
        if (clicked == QMessageBox::Yes) return Answer::Yes;
        if (clicked == QMessageBox::No) return Answer::No;
        return Answer::Cancel;
    };
}

// Every box of the window shows its text as plain text (a stranger's name never becomes markup).
void TForm2::ShowMessageBox(QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, windowTitle(), text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString TForm2::DialogStartFolder() const {
    if (!lastDialogFolder_.isEmpty() && QFileInfo(lastDialogFolder_).isDir()) return lastDialogFolder_;
    return desktopFolder();
}

void TForm2::RememberDialogFolder(const QString& chosenPath) {
    lastDialogFolder_ = QFileInfo(chosenPath).absolutePath();
}

std::optional<QString> TForm2::ChooseOpenFile(const QString& filter) {
    const QString path = QFileDialog::getOpenFileName(this, QString(), DialogStartFolder(), filter);
    if (path.isEmpty()) return std::nullopt;
    RememberDialogFolder(path);
    return path;
}

// SaveDialog1: "Zelmor.bmp" proposed in the start folder, "bmp" added to a name without
// an extension.
std::optional<QString> TForm2::ChooseSaveFile() {
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(SaveDialog1DefaultExt);
    dialog.setDirectory(DialogStartFolder());
    dialog.selectFile(SaveDialog1FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString path = dialog.selectedFiles().front();
    RememberDialogFolder(path);
    return path;
}

// A file of the same name, an older output or the user's own, is never lost without a word.
std::optional<std::filesystem::path> TForm2::DesktopTarget(const std::filesystem::path& fixed) {
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(fixed, error))) return fixed;
    const QString name = QString::fromStdString(fixed.filename().string());
    const Answer answer = askQuestion(
        {"桌面上已有文件 " + name + " ,要替换它吗?\n替换: 新文件取代原文件;\n保留两者: 新文件另起名字。", "替换", "保留两者"});
    if (answer == Answer::Yes) return fixed;
    if (answer != Answer::No) return std::nullopt;
    auto kept = FreeNumberedPath(fixed);
    if (!kept) {
        showMessage(QString::fromStdString(kept.error().message));
        return std::nullopt;
    }
    return *kept;
}

QString TForm2::WrittenText(const QString& done, const std::filesystem::path& written, const std::filesystem::path& fixed) {
    if (written == fixed) return done;
    return done + "\n(文件名: " + QString::fromStdString(written.filename().string()) + ")";
}

// Two modules of one name, or of names that become one file name, would otherwise
// overwrite each other's file without a word.
std::optional<std::filesystem::path> TForm2::ExportTarget(int i, const QString& folder) {
    return DesktopTarget(ModuleFilePath(document_.Table(), i, LocalPath(folder)));
}

// A packed module whose stream is broken still gives what the decoder produced, but the
// message says the file is incomplete and why, in the core's words.
void TForm2::ExportModuleFile(int i, bool segment) {
    const auto folder = ExistingDesktop();
    if (!folder) return;
    Result<UnpackedData> data = Fail(ErrorCode::NotFound, "");
    if (segment) {
        auto bytes = ModuleSegment(document_.Table(), i, document_.Bytes());
        data = bytes ? Result<UnpackedData>(UnpackedData{std::move(*bytes)}) : unexpected(bytes.error());
    } else {
        data = ReadModuleData(document_.Table(), i, document_.Bytes());
    }
    if (!data) {
        showMessage(QString::fromStdString(data.error().message));
        return;
    }
    const auto target = ExportTarget(i, *folder);
    if (!target) return;
    if (auto written = WriteFileAtomic(*target, data->bytes, OutputOptions()); !written) {
        showMessage(QString::fromStdString(written.error().message));
        return;
    }
    const QString name = QString::fromStdString(ModuleNameText(document_.Table().Module(i)));
    QString text = WrittenText("已导出:" + name + "到桌面上,请查看!", *target, ModuleFilePath(document_.Table(), i, LocalPath(*folder)));
    if (const std::string problem = segment ? std::string() : PackedStreamProblem(document_.Table(), i, data); !problem.empty())
        text += "\n导出的数据不完整: " + QString::fromStdString(problem);
    showMessage(text);
}

}  // namespace zelmor
