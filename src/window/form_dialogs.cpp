// Fixed-name outputs on the desktop as a desktop user expects them: a file is never
// replaced without asking.
#include <QString>

#include "common/file_io.h"
#include "common/file_name.h"
#include "image/image_check.h"
#include "image/module_io.h"
#include "window/form2.h"
#include "window/qt_conversions.h"

namespace zelmor {

// A file of the same name, an older output or the user's own, is never lost without a word.
std::optional<std::filesystem::path> TForm2::DesktopTarget(const std::filesystem::path& fixed) {
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(fixed, error))) return fixed;
    const QString name = QString::fromStdString(fixed.filename().string());
    const Answer answer = dialogs_->AskQuestion(
        {"桌面上已有文件 " + name + " ,要替换它吗?\n替换: 新文件取代原文件;\n保留两者: 新文件另起名字。", "替换", "保留两者"});
    if (answer == Answer::Yes) return fixed;
    if (answer != Answer::No) return std::nullopt;
    auto kept = FreeNumberedPath(fixed);
    if (!kept) {
        dialogs_->ShowMessage(QString::fromStdString(kept.error().message));
        return std::nullopt;
    }
    return *kept;
}

QString TForm2::WrittenText(const QString& done, const std::filesystem::path& written, const std::filesystem::path& fixed) {
    return QString::fromStdString(
        WithWrittenName(done.toStdString(), written.filename().string(), fixed.filename().string()));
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
    const auto data = ExportedModuleData(document_.Table(), i, document_.Bytes(), segment);
    if (!data) {
        dialogs_->ShowMessage(QString::fromStdString(data.error().message));
        return;
    }
    const auto target = ExportTarget(i, *folder);
    if (!target) return;
    if (auto written = WriteFileAtomic(*target, data->bytes, OutputOptions()); !written) {
        dialogs_->ShowMessage(QString::fromStdString(written.error().message));
        return;
    }
    const QString name = QString::fromStdString(ModuleNameText(document_.Table().Module(i)));
    QString text = WrittenText(QString::fromStdString(ExportedText(name.toStdString())), *target, ModuleFilePath(document_.Table(), i, LocalPath(*folder)));
    if (!data->problem.empty()) text += QString::fromStdString(IncompleteExportText(data->problem));
    dialogs_->ShowMessage(text);
}

}  // namespace zelmor
