// The page's one way into the core: a request as JSON text with the bytes it carries (a
// picked file), answered as JSON text with the bytes it gives (a download). The worker holds
// one session, the image the page has open. Every rule, text and name comes from the core;
// the page only shows what an answer says.
//
// A request is {"op": NAME, ...}; an answer always has "ok" (false with "message" when the
// step was refused) and, once an image is open, "view": what the window would show now.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "common/file_name.h"
#include "common/limits.h"
#include "edit/front_texts.h"
#include "image/image_check.h"
#include "image/module_io.h"
#include "image/module_table.h"
#include "session.h"

namespace zelmor::web {

Session& TheSession() {
    static Session session;
    return session;
}

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The grid's cells are the core's row cells, an edited module marked as the window marks it.
Json View(const Session& s) {
    const ImageDocument& d = s.document;
    Json view;
    view["title"] = std::string(kWindowTitle) + (d.HasUnsavedEdits() ? " *" : "");
    view["fileName"] = s.fileName;
    view["status"] = s.status;
    view["pictureStatus"] = s.pictureStatus;
    Json columns = Json::array();
    for (const char* title : kModuleGridTitles) columns.push_back(title);
    view["columns"] = std::move(columns);
    Json rows = Json::array();
    for (int i = 0; i < d.Table().count; ++i) {
        auto cells = ModuleGridRow(d.Table().Module(i));
        const bool edited = d.State().ModuleEdited(i);
        if (edited) cells[5] = kEditedVerdict;
        Json row;
        row["cells"] = cells;
        row["edited"] = edited;
        rows.push_back(std::move(row));
    }
    view["rows"] = std::move(rows);
    view["revision"] = d.Revision();
    view["opens"] = s.opens;
    view["canUndo"] = d.UndoSteps() > 0;
    view["canRedo"] = d.RedoSteps() > 0;
    view["unsaved"] = d.HasUnsavedEdits();
    return view;
}

Json Refused(std::string message) {
    Json answer;
    answer["ok"] = false;
    answer["message"] = std::move(message);
    return answer;
}

Json RefusedWithView(const Session& s, std::string message) {
    Json answer = Refused(std::move(message));
    if (s.document.IsOpen()) answer["view"] = View(s);
    return answer;
}

Json Done(const Session& s, std::optional<std::string> message) {
    Json answer;
    answer["ok"] = true;
    if (message) answer["message"] = *message;
    if (s.document.IsOpen()) answer["view"] = View(s);
    return answer;
}

Json Question(const Session& s, std::string text, const char* yes, const char* no) {
    Json answer = RefusedWithView(s, std::move(text));
    answer["question"] = {{"yes", yes}, {"no", no}};
    return answer;
}

std::optional<int> ModuleIndex(const Session& s, const Request& request) {
    const auto at = request.find("index");
    if (at == request.end() || !at->is_number_integer()) return std::nullopt;
    const auto i = at->get<std::int64_t>();
    if (i < 0 || i >= s.document.Table().count) return std::nullopt;
    return static_cast<int>(i);
}

bool Flag(const Request& request, const char* name) {
    const auto at = request.find(name);
    return at != request.end() && at->is_boolean() && at->get<bool>();
}

std::optional<std::int64_t> Integer(const Request& request, const char* name) {
    const auto at = request.find(name);
    if (at == request.end() || !at->is_number_integer()) return std::nullopt;
    return at->get<std::int64_t>();
}

namespace {

// The size of a file the page is about to read, checked before it is read: an image
// against the image limit, an import against the room of its module.
Json CheckSize(Session& s, const Request& request) {
    const auto size = request.find("size");
    if (size == request.end() || !size->is_number_unsigned()) return Refused("无效的请求");
    const std::uint64_t bytes = size->get<std::uint64_t>();
    const std::string what = request.value("what", "");
    if (what == "image") {
        const auto fits = CheckInputSize(FileNamePart(request.value("name", "")), bytes, kMaxImageBytes, kImageLimitName);
        return fits ? Done(s) : Refused(CannotOpenText(fits.error().message));
    }
    if (what == "import") {
        const auto i = ModuleIndex(s, request);
        if (!i) return Refused("无效的模块");
        const auto fits = CheckImportFileSize(s.document.Table(), *i, static_cast<std::int64_t>(s.document.Bytes().size()),
                                              Flag(request, "segment"), bytes);
        if (!fits) return Refused(fits.error().message);
        return Done(s);
    }
    return Refused("无效的请求");
}

// An image opened from the picked file's bytes: refused as the window refuses a file, and
// then the open image stays as it was.
Json Open(Session& s, const Request& request, std::vector<std::uint8_t> bytes) {
    const std::int64_t started = NowMs();
    const std::string name = FileNamePart(request.value("name", ""));
    if (const auto fits = CheckInputSize(name, bytes.size(), kMaxImageBytes, kImageLimitName); !fits)
        return Refused(CannotOpenText(fits.error().message));
    if (!HasBootloaderName(bytes)) return Refused(NotAnImageText(name));
    // Unsaved edits are asked about only when the new image will replace them.
    if (s.document.HasUnsavedEdits() && !Flag(request, "discardEdits")) {
        Json answer = Refused(kUnsavedEditsQuestion);
        answer["question"] = {{"yes", kSave}, {"no", kDoNotSave}};
        return answer;
    }
    s.document.Open(FirmwareImage{std::move(bytes), std::filesystem::path(name)});
    s.fileName = name;
    ++s.opens;
    s.modToApply.reset();
    s.modToExport.reset();
    s.pictureStatus.clear();
    s.tvNote.clear();
    s.status = OpenedStatusText(NowMs() - started);
    return Done(s);
}

Json Export(Session& s, const Request& request) {
    const auto i = ModuleIndex(s, request);
    if (!i) return Refused("无效的模块");
    const bool segment = Flag(request, "segment");
    if (*i == 0 && !segment) return Refused(kUseSegmentExportText);
    const ModuleTable& table = s.document.Table();
    auto data = ExportedModuleData(table, *i, s.document.Bytes(), segment);
    if (!data) return Refused(data.error().message);
    std::string text = ExportedText(ModuleNameText(table.Module(*i)));
    if (!data->problem.empty()) text += IncompleteExportText(data->problem);
    Json answer = Done(s, text);
    answer["fileName"] = ModuleFilePath(table, *i, {}).filename().string();
    s.output = std::move(data->bytes);
    return answer;
}

Json Import(Session& s, const Request& request, std::vector<std::uint8_t> file) {
    const auto i = ModuleIndex(s, request);
    if (!i) return Refused("无效的模块");
    const bool segment = Flag(request, "segment");
    const auto fits = CheckImportFileSize(s.document.Table(), *i, static_cast<std::int64_t>(s.document.Bytes().size()),
                                          segment, file.size());
    if (!fits) return Refused(fits.error().message);
    const std::string name = ModuleNameText(s.document.Table().Module(*i));
    const Status imported = segment ? s.document.ImportSegment(*i, file, ImportLabel(name, true))
                                    : s.document.ImportModule(*i, file, ImportLabel(name, false));
    if (!imported) {
        Json answer = Refused(imported.error().message);
        answer["view"] = View(s);
        return answer;
    }
    return Done(s, ImportedText(name));
}

Json Step(Session& s, bool undo) {
    const auto label = undo ? s.document.Undo() : s.document.Redo();
    s.status = label ? SteppedText(undo, *label) : NothingToStepText(undo);
    Json answer = Done(s);
    answer["ok"] = label.has_value();
    return answer;
}

// The save as a download: refused while the image is damaged unless the user said to save
// it anyway (the answer then carries the question), checked as a file save is checked.
Json Save(Session& s, const Request& request) {
    const bool allowDamaged = Flag(request, "allowDamaged");
    if (!allowDamaged) {
        const auto damage = FindDamage(s.document.Bytes(), s.document.Table(), true);
        if (!damage.empty()) {
            Json answer = Refused(DamagedSaveQuestion(damage));
            answer["question"] = {{"yes", kSaveAnyway}, {"no", kDoNotSave}};
            answer["view"] = View(s);
            return answer;
        }
    }
    auto saved = s.document.Save(std::nullopt, {}, allowDamaged);
    if (!saved) {
        Json answer = Refused(saved.error().message);
        answer["view"] = View(s);
        return answer;
    }
    Json answer = Done(s, kSavedText);
    answer["fileName"] = SavedImageName(s.fileName);
    s.output = std::move(saved->bytes);
    return answer;
}

Json Answer(Session& s, const std::string& requestText, std::vector<std::uint8_t> input) {
    const Request request = Request::parse(requestText, nullptr, false);
    if (request.is_discarded() || !request.is_object()) return Refused("无效的请求");
    const std::string op = request.value("op", "");
    // The font pages work without an image too (the window's do): their group answers first.
    if (auto answer = AnswerFontOp(s, op, request, input)) return std::move(*answer);
    if (op == "checkSize") return CheckSize(s, request);
    if (op == "open") return Open(s, request, std::move(input));
    if (!s.document.IsOpen()) return Refused(kOpenImageFirstText);
    if (op == "view") return Done(s);
    if (op == "export") return Export(s, request);
    if (op == "import") return Import(s, request, std::move(input));
    if (op == "undo" || op == "redo") return Step(s, op == "undo");
    if (op == "save") return Save(s, request);
    for (const auto group : {AnswerPictureOp, AnswerModOp, AnswerTextOp})
        if (auto answer = group(s, op, request, input)) return std::move(*answer);
    return Refused("无效的请求");
}

}  // namespace
}  // namespace zelmor::web

extern "C" {

// Answers one request. `input` (may be null when `inputSize` is 0) is copied; the answer's
// text and the output bytes stay valid until the next call.
const char* zelmor_call(const char* request, const std::uint8_t* input, std::size_t inputSize) {
    zelmor::web::Session& s = zelmor::web::TheSession();
    s.output.clear();
    std::vector<std::uint8_t> bytes(input, input + (input ? inputSize : 0));
    s.answer = zelmor::JsonText(zelmor::web::Answer(s, request ? request : "", std::move(bytes)));
    return s.answer.c_str();
}

const std::uint8_t* zelmor_output_data() { return zelmor::web::TheSession().output.data(); }

std::size_t zelmor_output_size() { return zelmor::web::TheSession().output.size(); }

}  // extern "C"
