// The menu texts page's requests: the main code's texts as the command line lists them, the
// new texts checked as the user types them (bytes against the room, every refusal), written
// as one edit, the texts as a PO file (a download) and a PO file's translated entries written
// (read by gettext's reader, linked into the page's core).
#include <string>

#include "common/file_io.h"
#include "common/file_name.h"
#include "common/limits.h"
#include "edit/front_texts.h"
#include "edit/missing_glyphs.h"
#include "edit/text_edit.h"
#include "mod/mod_texts.h"
#include "session.h"
#include "text/po_file.h"
#include "text/text_changes.h"
#include "font/text_import.h"

namespace zelmor::web {
namespace {

// The typed texts one "补字" request may carry: one per row a main code can hold, at most.
constexpr std::size_t kMaxTypedTexts = 100000;

Json Texts(Session& s) {
    const auto texts = ReadStateTexts(s.document.Bytes(), s.document.State());
    if (!texts) return RefusedWithView(s, texts.error().message);
    Json rows = Json::array();
    for (const MenuText& t : texts->texts)
        rows.push_back({{"offset", texts->Address(t.moduleOffset)}, {"moduleOffset", t.moduleOffset}, {"room", t.room}, {"text", t.text}});
    Json answer = Done(s);
    answer["texts"] = std::move(rows);
    return answer;
}

// The changes a request carries: [{moduleOffset, text}], named by their image offset.
std::optional<std::vector<TextChange>> Changes(const Session& s, const Request& request, const MainCodeTexts& texts) {
    const auto at = request.find("changes");
    if (at == request.end() || !at->is_array()) return std::nullopt;
    std::vector<TextChange> changes;
    for (const auto& item : *at) {
        if (!item.is_object() || !item.contains("moduleOffset") || !item["moduleOffset"].is_number_integer() ||
            !item.contains("text") || !item["text"].is_string())
            return std::nullopt;
        const auto offset = item["moduleOffset"].get<std::int64_t>();
        const auto& text = item["text"].get_ref<const std::string&>();
        if (offset < 0 || offset > static_cast<std::int64_t>(s.document.Bytes().size()) || text.size() > kMaxLookupTextBytes)
            return std::nullopt;
        changes.push_back(TypedTextChange(texts, offset, text));
    }
    return changes;
}

// Each typed text as the page marks it: its bytes against the room and why it would be refused.
Json CheckTexts(Session& s, const Request& request) {
    const auto texts = ReadStateTexts(s.document.Bytes(), s.document.State());
    if (!texts) return RefusedWithView(s, texts.error().message);
    const auto changes = Changes(s, request, *texts);
    if (!changes) return RefusedWithView(s, "无效的请求");
    Json rows = Json::array();
    for (const TextChange& change : *changes) {
        const TypedTextCheck check =
            CheckTypedText(s.document.Bytes(), s.document.State(), *texts, change.moduleOffset, change.text);
        rows.push_back({{"moduleOffset", change.moduleOffset}, {"room", check.room}, {"reasons", check.reasons}});
    }
    Json answer = Done(s);
    answer["rows"] = std::move(rows);
    return answer;
}

Json Write(Session& s, const std::vector<TextChange>& changes, bool allowMissing) {
    if (changes.empty()) return RefusedWithView(s, kNoTextChangesText);
    const auto plan = s.document.SetTexts(changes, allowMissing, kWriteTextsLabel);
    if (!plan) return RefusedWithView(s, plan.error().message);
    if (plan->Refused()) return RefusedWithView(s, TextsRefusedText(plan->refusals));
    return Done(s, TextsWrittenText(plan->writes.size(), plan->alreadyWritten.size()));
}

Json WriteTexts(Session& s, const Request& request) {
    const auto texts = ReadStateTexts(s.document.Bytes(), s.document.State());
    if (!texts) return RefusedWithView(s, texts.error().message);
    const auto changes = Changes(s, request, *texts);
    if (!changes) return RefusedWithView(s, "无效的请求");
    return Write(s, *changes, Flag(request, "allowMissing"));
}

Json ExportPo(Session& s) {
    const auto texts = ReadStateTexts(s.document.Bytes(), s.document.State());
    if (!texts) return RefusedWithView(s, texts.error().message);
    const std::string po = ExportPoFile(*texts, s.fileName);
    Json answer = Done(s);
    answer["fileName"] = ModFileStem(s.fileName) + ".po";
    s.output.assign(po.begin(), po.end());
    return answer;
}

// A PO file's size is checked before the page reads it; its bytes then go to gettext's reader.
Json ImportPo(Session& s, const Request& request, const std::vector<std::uint8_t>& file, bool checkOnly) {
    const auto size = checkOnly ? Integer(request, "size") : std::optional<std::int64_t>(static_cast<std::int64_t>(file.size()));
    if (!size || *size < 0) return RefusedWithView(s, "无效的请求");
    if (const auto fits = CheckInputSize(FileNamePart(request.value("name", "")), static_cast<std::uint64_t>(*size),
                                         kMaxPoFileBytes, kPoLimitName);
        !fits)
        return RefusedWithView(s, fits.error().message);
    if (checkOnly) return Done(s);
    const auto entries = ReadPoBytes(file);
    if (!entries) return RefusedWithView(s, entries.error().message);
    PoChanges changes = PoEntriesToChanges(*entries);
    if (!changes.refusals.empty()) return RefusedWithView(s, TextsRefusedText(changes.refusals));
    return Write(s, changes.changes, Flag(request, "allowMissing"));
}

// "补字": the plan and its question first; asked again with "confirmed" and the revision the
// question was asked at, the plan is made again and imported with the generator's settings
// (an image changed in between is refused, so what is written is what was asked).
Json AddMissingGlyphs(Session& s, const Request& request) {
    std::vector<std::string> typed;
    if (const auto at = request.find("typed"); at != request.end()) {
        if (!at->is_array() || at->size() > kMaxTypedTexts) return RefusedWithView(s, "无效的请求");
        for (const auto& t : *at) {
            if (!t.is_string() || t.get_ref<const std::string&>().size() > kMaxLookupTextBytes) return RefusedWithView(s, "无效的请求");
            typed.push_back(t.get<std::string>());
        }
    }
    const auto plan = PlanMissingGlyphs(s.document.Bytes(), s.document.State(), typed);
    if (!plan) return RefusedWithView(s, plan.error().message);
    if (plan->NothingMissing()) return Done(s, kNothingMissingText);
    if (!Flag(request, "confirmed")) return Question(s, MissingGlyphsQuestion(*plan), kMissingGlyphsLabel, "不补");
    const auto revision = Integer(request, "revision");
    if (!revision || static_cast<std::uint64_t>(*revision) != s.document.Revision())
        return RefusedWithView(s, "映像在提问后已改变, 没有补字: 请再按一次 \"补字\"");
    const auto imported = s.document.ImportFont(plan->list, PageRaster(s, request), {}, [](const GlyphCut&) { return false; },
                                                kMissingGlyphsLabel, true);
    if (!imported) return RefusedWithView(s, imported.error().message);
    std::string said = MissingGlyphsDoneText(*plan, *imported);
    if (!imported->unreadable.empty()) said += "\n" + UnreadableGlyphsText(imported->unreadable);
    return Done(s, said);
}

}  // namespace

std::optional<Json> AnswerTextOp(Session& s, const std::string& op, const Request& request,
                                 std::vector<std::uint8_t>& input) {
    if (op == "texts") return Texts(s);
    if (op == "checkTexts") return CheckTexts(s, request);
    if (op == "writeTexts") return WriteTexts(s, request);
    if (op == "exportPo") return ExportPo(s);
    if (op == "checkPo") return ImportPo(s, request, input, true);
    if (op == "importPo") return ImportPo(s, request, input, false);
    if (op == "addMissingGlyphs") return AddMissingGlyphs(s, request);
    return std::nullopt;
}

}  // namespace zelmor::web
