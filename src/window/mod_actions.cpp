#include "window/mod_actions.h"

#include <QFileInfo>
#include <QPushButton>

#include "common/file_io.h"
#include "mod/document_mod.h"
#include "window/form2.h"
#include "window/picture_page.h"
#include "window/qt_conversions.h"

namespace zelmor {
namespace {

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
    connect(ExportModButton, &QPushButton::clicked, this, [this] { ExportModClick(); });
    connect(ApplyModButton, &QPushButton::clicked, this, [this] { ApplyModClick(); });
}

// Nothing to record is said before the user is asked anything.
void ModActions::ExportModClick() {
    if (form_.Busy()) return;
    ImageDocument& document = form_.Document();
    if (!document.IsOpen()) {
        form_.Dialogs().ShowMessage(kOpenImageFirstText);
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
        form_.Dialogs().ShowMessage("无法生成改版包:\n" + Q(message));
        return;
    }
    QString text = nothing;
    QStringList notCarried = Q(message).split('\n').mid(1);
    for (QString& line : notCarried) line = line.trimmed();
    if (!notCarried.isEmpty()) text += "\n改版包不携带的差异:" + Lines(notCarried);
    form_.Dialogs().ShowMessage(text);
}

void ModActions::SaveMod(Mod& mod, const QString& stem) {
    const auto text = form_.Dialogs().AskModText({stem, QString()});
    if (!text) return;
    const auto path = form_.Dialogs().ModSaveDialog(stem + "." + kModFileExtension);
    if (!path) return;
    mod.manifest.title = text->title.left(kMaxModTitleCharacters).toStdString();
    mod.manifest.note = text->note.left(kMaxModNoteCharacters).toStdString();
    auto archive = WriteModArchive(mod);
    if (!archive) {
        form_.Dialogs().ShowMessage(Q(archive.error().message));
        return;
    }
    // The writer refuses the open image and anything but a regular file as the target.
    if (auto written = WriteFileAtomic(LocalPath(*path), *archive, form_.OutputOptions()); !written) {
        form_.Dialogs().ShowMessage(Q(written.error().message));
        return;
    }
    QStringList entries;
    for (const ModEntry& entry : mod.manifest.entries) entries << EntryText(mod, entry);
    QString message = "改版包已保存:" + QFileInfo(*path).fileName() + Lines(entries);
    if (const QStringList notCarried = NotCarriedLines(mod.manifest); !notCarried.isEmpty())
        message += "\n改版包不携带的差异:" + Lines(notCarried);
    form_.Dialogs().ShowMessage(message);
}

void ModActions::ApplyModClick() {
    if (form_.Busy()) return;
    if (!form_.Document().IsOpen()) {
        form_.Dialogs().ShowMessage(kOpenImageFirstText);
        return;
    }
    form_.OpenDialog1Filter = kModFileFilter;
    const auto path = form_.Dialogs().OpenDialog1(form_.OpenDialog1Filter);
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
        form_.Dialogs().ShowMessage("无法读取改版包:\n" + Q(mod.error().message));
        return false;
    }
    const QString name = QFileInfo(path).fileName();
    if (trial.report.Refused()) {
        QStringList refusals;
        for (const std::string& refusal : trial.report.refusals) refusals << Q(refusal);
        form_.Dialogs().ShowMessage("改版包 " + name + " 不能应用到当前固件,未作任何修改:" + Lines(refusals));
        return false;
    }
    if (trial.AllAlreadyApplied()) {
        form_.Dialogs().ShowMessage("改版包 " + name + " 的修改已全部在当前固件中,无需应用");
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
    if (form_.Dialogs().AskQuestion({question, "应用", QString()}) != TForm2::Answer::Yes) return false;
    const Status applied = CommitModTrial(document, std::move(trial), ("应用改版包 " + name).toStdString());
    form_.TabSheet4->Refresh(true);
    form_.RefreshAfterEdit();
    if (!applied) {
        form_.Dialogs().ShowMessage(Q(applied.error().message));
        return false;
    }
    form_.SetStatusPanel(0, "已应用改版包: " + name);
    form_.Dialogs().ShowMessage("已应用改版包:" + name);
    return true;
}

}  // namespace zelmor
