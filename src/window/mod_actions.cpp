#include "window/mod_actions.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "common/file_io.h"
#include "mod/document_mod.h"
#include "window/form2.h"
#include "window/picture_page.h"
#include "window/qt_conversions.h"

namespace zelmor {
namespace {

constexpr char kModFilter[] = "zmod|*.zmod";
constexpr char kModExtension[] = "zmod";
constexpr int kMaxTitleCharacters = 200;
constexpr int kMaxNoteCharacters = 2000;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// One entry of a mod as the user reads it.
QString EntryText(const Mod& mod, const ModEntry& entry) {
    const QString size = QString::number(entry.size);
    switch (entry.kind) {
        case ModEntryKind::Module: return "模块 \"" + Q(entry.Label()) + "\": 新数据 " + size + " 字节";
        case ModEntryKind::Picture: return "开机画面: 新画面 " + size + " 字节";
        case ModEntryKind::Settings: {
            const auto& payload = mod.Payload(entry);
            if (payload.size() < kModSettingsBytes) return "画面设置";
            return "画面设置: " + PicturePage::ModeText(payload[0]) + ", 停留时间 " + QString::number(payload[1]) + " 秒";
        }
        case ModEntryKind::Font:
            return "字库: 前 " + QString::number(entry.size / kModFontRecordBytes) + " 个字及其字形";
    }
    return Q(entry.Label());
}

QString Lines(const QStringList& lines) { return "\n  " + lines.join("\n  "); }

QStringList NotCarriedLines(const ModManifest& manifest) {
    QStringList lines;
    for (const std::string& line : manifest.notCarried) lines << Q(line);
    return lines;
}

}  // namespace

ModActions::ModActions(TForm2& form) : QObject(&form), form_(form) {
    setObjectName("ModActions");
    ExportModButton = TForm2::MakeButton(&form, "ExportModButton", "导出改版包", 260, 4, 94, 25);
    ApplyModButton = TForm2::MakeButton(&form, "ApplyModButton", "应用改版包", 358, 4, 94, 25);
    askModText = [this](const ModText& proposed) { return AskModText(proposed); };
    runModSaveDialog = [this](const QString& name) { return ChooseModSaveFile(name); };
    connect(ExportModButton, &QPushButton::clicked, this, [this] { ExportModClick(); });
    connect(ApplyModButton, &QPushButton::clicked, this, [this] { ApplyModClick(); });
}

std::optional<ModActions::ModText> ModActions::AskModText(const ModText& proposed) {
    QDialog dialog(&form_);
    dialog.setWindowTitle("导出改版包");
    auto* title = new QLineEdit(proposed.title, &dialog);
    title->setObjectName("ModTitle");
    title->setMaxLength(kMaxTitleCharacters);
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
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    dialog.resize(360, dialog.sizeHint().height());
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return ModText{title->text(), note->toPlainText().left(kMaxNoteCharacters)};
}

// The save dialog proposing `name` in the desktop folder, where every output of the window
// goes; "zmod" is added to a name without an extension.
std::optional<QString> ModActions::ChooseModSaveFile(const QString& name) {
    QFileDialog dialog(&form_);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QtFileFilter(kModFilter));
    dialog.setDefaultSuffix(kModExtension);
    dialog.setDirectory(form_.desktopFolder());
    dialog.selectFile(name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString path = dialog.selectedFiles().front();
    form_.RememberDialogFolder(path);
    return path;
}

// Nothing to record is said before the user is asked anything.
void ModActions::ExportModClick() {
    if (form_.Busy()) return;
    ImageDocument& document = form_.Document();
    if (!document.IsOpen()) {
        form_.showMessage("请先打开固件文件");
        return;
    }
    // The selectors as the user left them belong to the edits, as the save takes them.
    form_.TabSheet4->TakeSettings();
    form_.RefreshAfterEdit();
    Result<Mod> mod = Fail(ErrorCode::NotFound, "");
    form_.RunWhileBusy([&] { mod = CreateModSinceOpen(document, {}); });
    if (!mod) {
        ShowNoMod(mod.error().message, "自打开固件以来没有可记录的修改,未生成改版包。");
        return;
    }
    SaveMod(*mod, QFileInfo(Q(document.Image().path.string())).completeBaseName());
}

void ModActions::ExportComparedMod(ByteView base, const ModuleTable& baseTable, ByteView modded, const ModuleTable& moddedTable,
                                   const QString& moddedName) {
    if (form_.Busy()) return;
    Result<Mod> mod = Fail(ErrorCode::NotFound, "");
    form_.RunWhileBusy([&] { mod = CreateMod(base, baseTable, modded, moddedTable, {}); });
    if (!mod) {
        ShowNoMod(mod.error().message, "两个固件之间没有可记录的修改,未生成改版包。");
        return;
    }
    SaveMod(*mod, QFileInfo(moddedName).completeBaseName());
}

void ModActions::ShowNoMod(const std::string& message, const QString& nothing) {
    if (message.rfind(kNothingToRecordMessage, 0) != 0) {
        form_.showMessage("无法生成改版包:\n" + Q(message));
        return;
    }
    QString text = nothing;
    QStringList notCarried = Q(message).split('\n').mid(1);
    for (QString& line : notCarried) line = line.trimmed();
    if (!notCarried.isEmpty()) text += "\n改版包不携带的差异:" + Lines(notCarried);
    form_.showMessage(text);
}

void ModActions::SaveMod(Mod& mod, const QString& stem) {
    const auto text = askModText({stem, QString()});
    if (!text) return;
    const auto path = runModSaveDialog(stem + "." + kModExtension);
    if (!path) return;
    mod.manifest.title = text->title.left(kMaxTitleCharacters).toStdString();
    mod.manifest.note = text->note.left(kMaxNoteCharacters).toStdString();
    auto archive = WriteModArchive(mod);
    if (!archive) {
        form_.showMessage(Q(archive.error().message));
        return;
    }
    // The writer refuses the open image and anything but a regular file as the target.
    if (auto written = WriteFileAtomic(LocalPath(*path), *archive, form_.OutputOptions()); !written) {
        form_.showMessage(Q(written.error().message));
        return;
    }
    QStringList entries;
    for (const ModEntry& entry : mod.manifest.entries) entries << EntryText(mod, entry);
    QString message = "改版包已保存:" + QFileInfo(*path).fileName() + Lines(entries);
    if (const QStringList notCarried = NotCarriedLines(mod.manifest); !notCarried.isEmpty())
        message += "\n改版包不携带的差异:" + Lines(notCarried);
    form_.showMessage(message);
}

void ModActions::ApplyModClick() {
    if (form_.Busy()) return;
    if (!form_.Document().IsOpen()) {
        form_.showMessage("请先打开固件文件");
        return;
    }
    form_.OpenDialog1Filter = kModFilter;
    const auto path = form_.runOpenDialog1();
    form_.OpenDialog1Filter.clear();
    if (path) (void)ApplyModFile(*path);
}

// The mod is tried on a copy first: the user sees every entry, or every refusal, before
// the image changes; the tried copy then becomes the image as one edit.
bool ModActions::ApplyModFile(const QString& path) {
    ImageDocument& document = form_.Document();
    if (form_.Busy() || !document.IsOpen()) return false;
    Result<Mod> mod = Fail(ErrorCode::NotFound, "");
    ModTrial trial;
    form_.RunWhileBusy([&] {
        mod = ReadModFile(LocalPath(path));
        if (mod) trial = TryMod(document, *mod);
    });
    if (!mod) {
        form_.showMessage("无法读取改版包:\n" + Q(mod.error().message));
        return false;
    }
    const QString name = QFileInfo(path).fileName();
    if (trial.report.Refused()) {
        QStringList refusals;
        for (const std::string& refusal : trial.report.refusals) refusals << Q(refusal);
        form_.showMessage("改版包 " + name + " 不能应用到当前固件,未作任何修改:" + Lines(refusals));
        return false;
    }
    if (trial.AllAlreadyApplied()) {
        form_.showMessage("改版包 " + name + " 的修改已全部在当前固件中,无需应用");
        return false;
    }
    const ModManifest& manifest = mod->manifest;
    QStringList entries;
    for (const ModEntry& entry : manifest.entries) {
        QString line = EntryText(*mod, entry);
        for (const ModEntryOutcome& outcome : trial.report.applied)
            if (outcome.label == entry.Label() && outcome.alreadyApplied) line += " (已有,无需修改)";
        entries << line;
    }
    QString question = "改版包: " + (manifest.title.empty() ? name : Q(manifest.title));
    if (!manifest.note.empty()) question += "\n说明: " + Q(manifest.note);
    question += "\n\n将应用以下修改:" + Lines(entries);
    if (const QStringList notCarried = NotCarriedLines(manifest); !notCarried.isEmpty())
        question += "\n\n改版包不携带的差异:" + Lines(notCarried);
    question += "\n\n应用到当前固件吗? (应用后可按 Ctrl+Z 撤销)";
    if (form_.askQuestion({question, "应用", QString()}) != TForm2::Answer::Yes) return false;
    const Status applied = CommitModTrial(document, std::move(trial), ("应用改版包 " + name).toStdString());
    form_.TabSheet4->Refresh(true);
    form_.RefreshAfterEdit();
    if (!applied) {
        form_.showMessage(Q(applied.error().message));
        return false;
    }
    form_.SetStatusPanel(0, "已应用改版包: " + name);
    form_.showMessage("已应用改版包:" + name);
    return true;
}

}  // namespace zelmor
