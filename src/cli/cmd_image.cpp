// zelmor info / export / export-segment / import / import-segment / save
#include <cstdio>
#include <iostream>
#include <sstream>

#include "cli/command.h"
#include "common/file_io.h"
#include "common/terminal_text.h"
#include "font/font_library.h"
#include "image/image_check.h"
#include "image/module_io.h"

namespace zelmor::cli {
namespace {

// Builds the --json report of info. It has one object per module in table order, the table's
// special modules (null where the table has none), the chain damage text or null, and then one key
// per registered info section.
Json TableJson(const std::filesystem::path& path, const InfoImage& info) {
    const ModuleTable& t = info.table;
    Json modules = Json::array();
    for (int i = 0; i < t.count; ++i) {
        const ModuleEntry& m = t.Module(i);
        modules.push_back({{"index", i},
                           {"id", IdHex(m.id)},
                           {"name", ModuleNameText(m)},
                           {"start", m.start},
                           {"nextOffset", m.nextOffset},
                           {"length", m.length},
                           {"storedCrc", m.storedCrc},
                           {"crcVerdict", CrcVerdictText(m)},
                           {"date", ModuleDateText(m)},
                           {"packed", m.packed}});
    }
    // pictureIndex is null whenever Picture() is empty, so no index is reported for a picture
    // module the table lacks.
    Json report{{"file", path.filename().string()},
                {"size", info.bytes.size()},
                {"table",
                 {{"count", t.count},
                  {"mainCode", JsonOrNull(t.MainCode())},
                  {"mainCodeSize", t.MainCodeSize()},
                  {"picture", JsonOrNull(t.Picture())},
                  {"pictureRoom", t.PictureRoom()},
                  {"pictureIndex", t.Picture() ? Json(t.PictureIndex()) : Json(nullptr)},
                  {"dwellByte", JsonOrNull(t.DwellByte())},
                  {"modeByte", JsonOrNull(t.ModeByte())}}},
                {"damage", t.damage == ChainDamage::None ? Json(nullptr) : Json(ChainDamageText(t))},
                {"modules", std::move(modules)}};
    // Each registered info section, such as pictureModule from the picture commands, adds its own
    // top-level key after the fixed ones.
    for (const InfoSection& section : InfoSections()) report[section.key] = section.json(info);
    return report;
}

// The text form of info: a summary line, then a tab-separated grid. The header comes from
// kModuleGridTitles and each row from ModuleGridRow, joined the same way.
std::string TableText(const std::filesystem::path& path, const InfoImage& info) {
    const ByteView image = info.bytes;
    const ModuleTable& t = info.table;
    std::ostringstream out;
    out << path.filename().string() << ": " << image.size() << " bytes, " << t.count << " modules\n";
    for (std::size_t c = 0; c < kModuleGridTitles.size(); ++c) out << (c ? "\t" : "") << kModuleGridTitles[c];
    out << "\n";
    for (int i = 0; i < t.count; ++i) {
        const auto row = ModuleGridRow(t.Module(i));
        // Cells come from the image's module entries, so each passes through TerminalText before
        // it is printed.
        for (std::size_t c = 0; c < row.size(); ++c) out << (c ? "\t" : "") << TerminalText(row[c]);
        out << "\n";
    }
    if (t.damage != ChainDamage::None) out << ChainDamageText(t) << "\n";
    for (const InfoSection& section : InfoSections())
        if (section.text) out << section.text(info);
    return out.str();
}

constexpr char kInfoUsage[] = "zelmor info IMAGE [--json]";
constexpr char kExportUsage[] = "zelmor export IMAGE MODULE -o FILE";
constexpr char kExportSegmentUsage[] = "zelmor export-segment IMAGE MODULE -o FILE";
constexpr char kImportUsage[] = "zelmor import IMAGE MODULE FILE [--allow-damaged] -o OUT";
constexpr char kImportSegmentUsage[] = "zelmor import-segment IMAGE MODULE FILE [--allow-damaged] -o OUT";
constexpr char kSaveUsage[] = "zelmor save IMAGE [--allow-damaged] -o OUT";

int RunInfo(const ParsedArgs& a) {
    if (a.positional.size() != 1) return UsageError(kInfoUsage);
    // One pass: the CRCs and the map search run over each piece as it is read.
    const std::filesystem::path path = a.positional[0];
    MapTableSearch mapSearch;
    int status = kExitOk;
    // The callback receives the bytes read so far at each step, and the search keeps what it found
    // for InfoImage below.
    const auto walked = LoadWalkedImageOrReport(path, status, [&](ByteView readSoFar) { mapSearch.Feed(readSoFar); });
    if (!walked) return status;
    // InfoImage gathers what every part of the report needs: bytes, table and the map search
    // result.
    const InfoImage info{walked->image.bytes, walked->table, mapSearch.Found()};
    if (a.Has("--json")) PrintJson(TableJson(path, info));
    else std::cout << TableText(path, info);
    return kExitOk;
}

// Shared shape of the module commands: IMAGE MODULE [FILE] -o OUT.
struct ModuleCall {
    FirmwareImage image;
    ModuleTable table;
    int index = 0;
    std::string output;
    std::string file;
    bool allowDamaged = false;
};

// Shared parsing for export and import. On any failure it returns nullopt with status set to the
// exit code already reported. The order is: count arguments, check the output against the inputs,
// load the image, then look up MODULE.
std::optional<ModuleCall> ParseModuleCall(const ParsedArgs& a, bool withFile, const char* usage, int& status) {
    const std::size_t want = withFile ? 3 : 2;
    const std::string* out = a.Get("-o");
    if (a.positional.size() != want || !out) {
        status = UsageError(usage);
        return std::nullopt;
    }
    // Neither the image nor the imported file is ever the output.
    std::vector<std::string> inputs{a.positional[0]};
    if (withFile) inputs.push_back(a.positional[2]);
    // The assignment inside the if stores CheckOutput's code in status, so the caller returns
    // exactly that code.
    if (status = CheckOutput(inputs, *out); status != kExitOk) return std::nullopt;
    auto walked = LoadWalkedImageOrReport(a.positional[0], status);
    if (!walked) return std::nullopt;
    ModuleCall call{std::move(walked->image), std::move(walked->table), 0, *out, withFile ? a.positional[2] : std::string(),
                    a.Has(kAllowDamagedFlag)};
    auto index = FindModule(call.table, a.positional[1]);
    if (!index) {
        // An unknown MODULE counts as a usage problem, so it ends with kExitUsage.
        status = ReportError(index.error(), kExitUsage);
        return std::nullopt;
    }
    call.index = *index;
    return call;
}

// Export takes either the module's data through ReadModuleData, or its raw segment bytes wrapped
// as UnpackedData, so both paths share the writing below.
int RunExport(const ParsedArgs& args, bool segment) {
    int status = kExitOk;
    auto call = ParseModuleCall(args, false, segment ? kExportSegmentUsage : kExportUsage, status);
    if (!call) return status;
    const auto read = [&]() -> Result<UnpackedData> {
        if (!segment) return ReadModuleData(call->table, call->index, call->image.bytes);
        auto bytes = ModuleSegment(call->table, call->index, call->image.bytes);
        if (!bytes) return unexpected(bytes.error());
        return UnpackedData{std::move(*bytes)};
    };
    const auto data = read();
    if (!data) return ReportError(data.error());
    // Writing comes first; a write failure returns its own code, and no stream check follows.
    if (const int written = WriteOutput({call->image.path}, call->output, data->bytes); written != kExitOk) return written;
    // A broken stream still gives what the decoder produced, but it is no success.
    if (const auto problem = PackedStreamProblem(call->table, call->index, data); !segment && !problem.empty())
        return Report(kExitFailed, problem);
    return kExitOk;
}

// Reads FILE against the module and the image size, opens the loaded image as a document, checks
// damage, imports, then saves. Nothing is written on any failure before the save.
int RunImport(const ParsedArgs& args, bool segment) {
    int status = kExitOk;
    auto call = ParseModuleCall(args, true, segment ? kImportSegmentUsage : kImportUsage, status);
    if (!call) return status;
    auto file = ReadImportFile(call->file, call->table, call->index, static_cast<std::int64_t>(call->image.bytes.size()),
                               segment);
    if (!file) return ReportError(file.error());
    // inputs takes call->image.path here, before Open moves the image into the document.
    const std::vector<std::string> inputs{call->image.path, call->file};
    // The walk that found the module is the document's.
    ImageDocument edited;
    edited.Open(std::move(call->image), std::move(call->table));
    // Damage is checked on the document before the import changes it. The same allowDamaged value
    // is passed again to the save.
    if (const int allowed = CheckDamageAllowed(edited, call->allowDamaged); allowed != kExitOk) return allowed;
    const auto imported = segment ? edited.ImportSegment(call->index, *file, "segment import")
                                  : edited.ImportModule(call->index, *file, "module import");
    if (!imported) return ReportError(imported.error());
    return SaveEditedImage(inputs, call->output, edited, call->allowDamaged);
}

// Reads the image into a document and writes it back through SaveEditedImage, with no edit in
// between.
int RunSave(const ParsedArgs& a) {
    const std::string* out = a.Get("-o");
    if (a.positional.size() != 1 || !out) return UsageError(kSaveUsage);
    if (const int allowed = CheckOutput({a.positional[0]}, *out); allowed != kExitOk) return allowed;
    int status = kExitOk;
    auto edited = LoadImageForEditOrReport(a.positional[0], status);
    if (!edited) return status;
    return SaveEditedImage({a.positional[0]}, *out, *edited, a.Has(kAllowDamagedFlag));
}

// info takes --json. The others take -o with a value, and only the commands that write an image
// accept kAllowDamagedFlag.
ZELMOR_REGISTER_COMMAND({.name = "info", .usage = kInfoUsage, .flags = {"--json"}, .run = RunInfo});
ZELMOR_REGISTER_COMMAND({.name = "export", .usage = kExportUsage, .valued = {"-o"},
                         .run = [](const ParsedArgs& a) { return RunExport(a, false); }});
ZELMOR_REGISTER_COMMAND({.name = "export-segment", .usage = kExportSegmentUsage, .valued = {"-o"},
                         .run = [](const ParsedArgs& a) { return RunExport(a, true); }});
// The imports write an image; a damaged one only when the user says so.
ZELMOR_REGISTER_COMMAND({.name = "import", .usage = kImportUsage, .valued = {"-o"}, .flags = {kAllowDamagedFlag},
                         .run = [](const ParsedArgs& a) { return RunImport(a, false); }});
ZELMOR_REGISTER_COMMAND({.name = "import-segment", .usage = kImportSegmentUsage, .valued = {"-o"}, .flags = {kAllowDamagedFlag},
                         .run = [](const ParsedArgs& a) { return RunImport(a, true); }});
ZELMOR_REGISTER_COMMAND({.name = "save", .usage = kSaveUsage, .valued = {"-o"}, .flags = {kAllowDamagedFlag},
                         .run = RunSave});

}  // namespace
}  // namespace zelmor::cli
