/*
 * Exports and applies mod packages for the open image through two buttons placed on the form.
 * Export builds a Mod from the document's edits since opening, or from two compared images, then
 * asks for a title, a note and a save path, writes the archive and reports the result. Apply reads
 * a mod file and tries it on a copy while the form is busy. A refusal or a mod that is already
 * fully applied stops there; otherwise the user confirms, the trial is committed as one edit, and
 * the pages refresh as after any edit.
 */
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
    // Refreshes the pages before the mod is built, so the grid and title already show the settings
    // just taken.
    form_.RefreshAfterEdit();
    // Starts as a failure only so a Result exists to be assigned inside the busy run, which
    // replaces it.
    Result<Mod> mod = Fail(ErrorCode::NotFound, "");
    form_.RunWhileBusy([&] { mod = CreateModSinceOpen(document, {}); });
    if (!mod) {
        ShowNoMod(mod.error().message, kNothingSinceOpenText);
        return;
    }
    // The suggested file stem comes from the open image's file name, without its folder.
    SaveMod(*mod, Q(ModFileStem(document.Image().path.filename().string())));
}

void ModActions::ExportComparedMod(ByteView base, const ModuleTable& baseTable, ByteView modded, const ModuleTable& moddedTable,
                                   const QString& moddedName) {
    if (form_.Busy()) return;
    Result<Mod> mod = Fail(ErrorCode::NotFound, "");
    form_.RunWhileBusy([&] { mod = CreateMod(base, baseTable, modded, moddedTable, {}); });
    if (!mod) {
        ShowNoMod(mod.error().message, kNothingBetweenText);
        return;
    }
    // The stem comes from the compared image's name; QFileInfo drops any folder part first.
    SaveMod(*mod, Q(ModFileStem(QFileInfo(moddedName).fileName().toStdString())));
}

void ModActions::ShowNoMod(const std::string& message, const char* nothing) {
    form_.Dialogs().ShowMessage(Q(NoModText(message, nothing)));
}

// Cancelling the text dialog or the save dialog writes nothing. The stem is the default title, and
// the chosen title and note are set on the mod in place before the archive is written.
void ModActions::SaveMod(Mod& mod, const QString& stem) {
    const auto text = form_.Dialogs().AskModText({stem, QString()});
    if (!text) return;
    const auto path = form_.Dialogs().ModSaveDialog(stem + "." + kModFileExtension);
    if (!path) return;
    mod.manifest.title = ModTitleText(text->title.toStdString());
    mod.manifest.note = ModNoteText(text->note.toStdString());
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
    form_.Dialogs().ShowMessage(Q(ModSavedText(mod, QFileInfo(*path).fileName().toStdString())));
}

void ModActions::ApplyModClick() {
    if (form_.Busy()) return;
    if (!form_.Document().IsOpen()) {
        form_.Dialogs().ShowMessage(kOpenImageFirstText);
        return;
    }
    // The mod filter is set only for this dialog and cleared right after, so later uses of
    // OpenDialog1 see an empty filter.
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
    // Stays default-constructed when the read fails; it is only read after the mod check below.
    ModTrial trial;
    form_.RunWhileBusy([&] {
        mod = ReadModFile(LocalPath(path));
        if (mod) trial = TryMod(document, *mod);
    });
    if (!mod) {
        form_.Dialogs().ShowMessage(Q(ModReadFailedText(mod.error().message)));
        return false;
    }
    const std::string name = QFileInfo(path).fileName().toStdString();
    if (trial.report.Refused()) {
        form_.Dialogs().ShowMessage(Q(ModRefusedText(name, trial.report.refusals)));
        return false;
    }
    if (trial.AllAlreadyApplied()) {
        form_.Dialogs().ShowMessage(Q(ModAllAppliedText(name)));
        return false;
    }
    const QString question = Q(ModApplyQuestion(*mod, trial, name));
    // Any answer other than Yes leaves the image unchanged.
    if (form_.Dialogs().AskQuestion({question, kApplyModAnswer, QString()}) != TForm2::Answer::Yes) return false;
    const Status applied = CommitModTrial(document, std::move(trial), ModApplyLabel(name));
    // Refreshes even when the commit failed, so the pages show the document as it now stands
    // either way.
    form_.TabSheet4->Refresh(true);
    form_.RefreshAfterEdit();
    if (!applied) {
        form_.Dialogs().ShowMessage(Q(applied.error().message));
        return false;
    }
    form_.SetStatusPanel(0, Q(ModAppliedStatus(name)));
    form_.Dialogs().ShowMessage(Q(ModAppliedText(name)));
    return true;
}

}  // namespace zelmor
