// The mod buttons' requests: a mod read from a picked file's bytes, tried on a copy of the
// open image and shown entry by entry before the user agrees; the edits since the open
// made into a mod, named and described by the user, given as a download.
#include "common/file_io.h"
#include "common/file_name.h"
#include "common/limits.h"
#include "edit/front_texts.h"
#include "mod/mod_texts.h"
#include "session.h"

namespace zelmor::web {
namespace {

Json CheckModSize(Session& s, const Request& request) {
    const auto size = Integer(request, "size");
    if (!size || *size < 0) return Refused("无效的请求");
    const auto fits = CheckInputSize(FileNamePart(request.value("name", "")), static_cast<std::uint64_t>(*size),
                                     kMaxModFileBytes, kModLimitName);
    return fits ? Done(s) : RefusedWithView(s, ModReadFailedText(fits.error().message));
}

// Read and tried; the question, or why it cannot be applied. The trial waits for the answer.
Json TryModFile(Session& s, const Request& request, const std::vector<std::uint8_t>& file) {
    s.modToApply.reset();
    const std::string name = FileNamePart(request.value("name", ""));
    if (const auto fits = CheckInputSize(name, file.size(), kMaxModFileBytes, kModLimitName); !fits)
        return RefusedWithView(s, ModReadFailedText(fits.error().message));
    auto mod = ReadModArchive(file);
    if (!mod) return RefusedWithView(s, ModReadFailedText(mod.error().message));
    ModTrial trial = TryMod(s.document, *mod);
    if (trial.report.Refused()) return RefusedWithView(s, ModRefusedText(name, trial.report.refusals));
    if (trial.AllAlreadyApplied()) return RefusedWithView(s, ModAllAppliedText(name));
    Json answer = RefusedWithView(s, ModApplyQuestion(*mod, trial, name));
    answer["question"] = {{"yes", kApplyModAnswer}};
    s.modToApply = Session::PendingMod{std::move(*mod), std::move(trial), name};
    return answer;
}

// The user agreed: the tried copy becomes the image as one edit (refused when the image
// changed since the trial).
Json ApplyTriedMod(Session& s) {
    if (!s.modToApply) return RefusedWithView(s, "无效的请求");
    Session::PendingMod pending = std::move(*s.modToApply);
    s.modToApply.reset();
    const Status applied = CommitModTrial(s.document, std::move(pending.trial), ModApplyLabel(pending.fileName));
    if (!applied) return RefusedWithView(s, applied.error().message);
    s.status = ModAppliedStatus(pending.fileName);
    return Done(s, ModAppliedText(pending.fileName));
}

// The edits since the open as a mod; the user is then asked for its title and note.
Json MakeMod(Session& s) {
    s.modToExport.reset();
    auto mod = CreateModSinceOpen(s.document, {});
    if (!mod) return RefusedWithView(s, NoModText(mod.error().message, kNothingSinceOpenText));
    const std::string stem = ModFileStem(s.fileName);
    Json answer = Done(s);
    answer["proposed"] = {{"title", stem}, {"note", ""}};
    answer["limits"] = {{"title", kMaxModTitleCharacters}, {"note", kMaxModNoteCharacters}};
    s.modToExport = Session::PendingMod{std::move(*mod), {}, stem + "." + kModFileExtension};
    return answer;
}

Json WriteMod(Session& s, const Request& request) {
    if (!s.modToExport) return RefusedWithView(s, "无效的请求");
    Session::PendingMod pending = std::move(*s.modToExport);
    s.modToExport.reset();
    pending.mod.manifest.title = ModTitleText(request.value("title", ""));
    pending.mod.manifest.note = ModNoteText(request.value("note", ""));
    auto archive = WriteModArchive(pending.mod);
    if (!archive) return RefusedWithView(s, archive.error().message);
    Json answer = Done(s, ModSavedText(pending.mod, pending.fileName));
    answer["fileName"] = pending.fileName;
    s.output = std::move(*archive);
    return answer;
}

}  // namespace

std::optional<Json> AnswerModOp(Session& s, const std::string& op, const Request& request,
                                std::vector<std::uint8_t>& input) {
    if (op == "checkMod") return CheckModSize(s, request);
    if (op == "tryMod") return TryModFile(s, request, input);
    if (op == "applyMod") return ApplyTriedMod(s);
    if (op == "makeMod") return MakeMod(s);
    if (op == "writeMod") return WriteMod(s, request);
    return std::nullopt;
}

}  // namespace zelmor::web
