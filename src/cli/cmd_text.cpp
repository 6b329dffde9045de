// zelmor text list / set / export / import: the main code's menu texts (text/menu_texts.h),
// changed through the document's checked edit and saved with every CRC fixed.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "cli/command.h"
#include "common/file_io.h"
#include "common/limits.h"
#include "common/terminal_text.h"
#include "edit/text_edit.h"
#include "font/font_library.h"
#include "text/menu_texts.h"
#include "text/po_file.h"
#include "text/text_changes.h"

namespace zelmor::cli {
namespace {

// The group's usage, one line per command; the top-level usage listing indents every line after
// the first.
constexpr char kTextUsage[] =
    "zelmor text list IMAGE [--json]\n"
    "zelmor text set IMAGE OFFSET NEWTEXT [--allow-missing] [--allow-damaged] -o OUT\n"
    "zelmor text export IMAGE -o FILE.po\n"
    "zelmor text import IMAGE FILE.po [--allow-missing] [--allow-damaged] -o OUT";
constexpr char kListUsage[] = "zelmor text list IMAGE [--json]";
constexpr char kSetUsage[] = "zelmor text set IMAGE OFFSET NEWTEXT [--allow-missing] [--allow-damaged] -o OUT";
constexpr char kExportUsage[] = "zelmor text export IMAGE -o FILE.po";
constexpr char kImportUsage[] = "zelmor text import IMAGE FILE.po [--allow-missing] [--allow-damaged] -o OUT";
// One string_view serves both for declaring the flag and for looking it up with Has.
constexpr std::string_view kAllowMissingFlag = "--allow-missing";

// The image's texts as `text list` and `text export` read them: the font library located
// as `info` locates it (the map search made while the image is read).
std::optional<MainCodeTexts> LoadTextsOrReport(const std::string& path, int& status) {
    // The map search is fed every piece while the image is read, so the font library is located
    // without reading the file a second time.
    MapTableSearch mapSearch;
    auto walked = LoadWalkedImageOrReport(path, status, [&](ByteView readSoFar) { mapSearch.Feed(readSoFar); });
    if (!walked) return std::nullopt;
    // The located font library (or its absence) is handed to ReadMenuTexts along with the walked
    // image.
    const FontLibrary font = AnalyseFontLibrary(walked->image.bytes, walked->table, mapSearch.Found());
    auto texts = ReadMenuTexts(walked->image.bytes, walked->table, font);
    if (!texts) {
        status = ReportError(texts.error());
        return std::nullopt;
    }
    return std::move(*texts);
}

int RunList(const ParsedArgs& a) {
    if (a.positional.size() != 1) return UsageError(kListUsage);
    int status = kExitOk;
    const auto texts = LoadTextsOrReport(a.positional[0], status);
    if (!texts) return status;
    if (a.Has("--json")) {
        PrintJson(MenuTextsJson(*texts));
        return kExitOk;
    }
    std::string out;
    // One line per text, tab-separated: its address, its room and the text passed through
    // TerminalText. All lines are collected and written to stdout in one go.
    for (const MenuText& t : texts->texts) {
        out += texts->Address(t.moduleOffset) + "\t" + std::to_string(t.room) + "\t" + TerminalText(t.text) + "\n";
    }
    std::cout << out;
    return kExitOk;
}

int RunExport(const ParsedArgs& a) {
    if (a.positional.size() != 1 || !a.Get("-o")) return UsageError(kExportUsage);
    const std::string& output = *a.Get("-o");
    if (const int usable = CheckOutput({a.positional[0]}, output); usable != kExitOk) return usable;
    int status = kExitOk;
    const auto texts = LoadTextsOrReport(a.positional[0], status);
    if (!texts) return status;
    // Only the file name of the image, without its directories, is passed to ExportPoFile.
    const std::string po = ExportPoFile(*texts, std::filesystem::path(a.positional[0]).filename().string());
    // The bytes are viewed in place inside `po`, which stays alive until WriteOutput returns.
    const ByteView bytes(reinterpret_cast<const std::uint8_t*>(po.data()), po.size());
    if (const int written = WriteOutput({a.positional[0]}, output, bytes); written != kExitOk) return written;
    std::printf("%zu texts\n", texts->texts.size());
    return kExitOk;
}

// Prints every refusal and what would let the missing characters through; kExitFailed.
int ReportRefusals(const TextChangePlan& plan) {
    // Every refusal is printed first, then a hint for each kind of missing-character problem; the
    // function always ends with "nothing written" and kExitFailed.
    for (const TextRefusal& r : plan.refusals) Report(kExitFailed, TerminalText(TextRefusalLine(r)));
    if (plan.missingCharacters)
        Report(kExitFailed, "import the missing characters into the font library first (font import), "
                            "or write the text anyway with --allow-missing");
    if (plan.missingUnchecked)
        Report(kExitFailed, "without a located font library the missing characters cannot be checked: "
                            "--allow-missing writes the text unchecked");
    return Report(kExitFailed, "nothing written");
}

// The checked edit and the save shared by set and import; `inputs` the files the output must not replace.
int WriteTexts(const std::vector<std::string>& inputs, const std::string& output, ImageDocument& edited,
               const std::vector<TextChange>& changes, std::vector<TextRefusal> refusals, const ParsedArgs& a) {
    // --allow-missing is passed through, so missing characters are written rather than refused.
    const auto plan = edited.SetTexts(changes, a.Has(kAllowMissingFlag), "文字");
    if (!plan) return ReportError(plan.error());
    // Refusals from the caller (the PO file's) come first, followed by the plan's own. Any refusal
    // at all means no save takes place.
    if (plan->Refused() || !refusals.empty()) {
        TextChangePlan all = *plan;
        refusals.insert(refusals.end(), all.refusals.begin(), all.refusals.end());
        all.refusals = std::move(refusals);
        return ReportRefusals(all);
    }
    // The image is saved only when the caller and the plan refused nothing; `inputs` keeps the
    // output from replacing the image or the PO file.
    if (const int written = SaveEditedImage(inputs, output, edited, a.Has(kAllowDamagedFlag)); written != kExitOk)
        return written;
    // Changes whose text was already in place count as alreadyWritten rather than as writes.
    std::printf("%zu texts written, %zu already written\n", plan->writes.size(), plan->alreadyWritten.size());
    return kExitOk;
}

// The opened image for an edit with its texts, refused as the other writing commands refuse.
std::optional<ImageDocument> LoadForTextEdit(const ParsedArgs& a, std::int64_t& dataStart, int& status) {
    auto edited = LoadImageForEditOrReport(a.positional[0], status);
    if (!edited) return std::nullopt;
    // `status` is set to the refusal's exit status, so the caller returns it unchanged.
    if (status = CheckDamageAllowed(*edited, a.Has(kAllowDamagedFlag)); status != kExitOk) return std::nullopt;
    const auto texts = ReadStateTexts(edited->Bytes(), edited->State());
    if (!texts) {
        status = ReportError(texts.error());
        return std::nullopt;
    }
    // dataStart is where the texts' data starts in the image; callers subtract it from an image
    // offset.
    dataStart = texts->dataStart;
    return edited;
}

int RunSet(const ParsedArgs& a) {
    if (a.positional.size() != 3 || !a.Get("-o")) return UsageError(kSetUsage);
    const std::string& word = a.positional[1];
    std::uint64_t offset = 0;
    // A "0x" or "0X" prefix switches to base 16 and is skipped, so "0x1F" reads as 31 and "31"
    // reads as 31 too.
    const bool hex = word.starts_with("0x") || word.starts_with("0X");
    const char* first = word.data() + (hex ? 2 : 0);
    const auto [end, ec] = std::from_chars(first, word.data() + word.size(), offset, hex ? 16 : 10);
    // A bare "0x" leaves first == end and is refused. A sign, trailing characters or an offset
    // above kMaxImageBytes are refused as usage errors.
    if (ec != std::errc() || end != word.data() + word.size() || first == end || offset > kMaxImageBytes)
        return UsageError(kSetUsage, "OFFSET takes an image offset, decimal or 0x hex, below the largest image");
    const std::string& text = a.positional[2];
    // The length is in bytes of the word as given, and it is checked before the image is opened.
    if (text.size() > kMaxLookupTextBytes) return Report(kExitFailed, "NEWTEXT is longer than the largest text (" +
                                                                          std::to_string(kMaxLookupTextBytes) + " bytes)");
    const std::string& output = *a.Get("-o");
    if (const int usable = CheckOutput({a.positional[0]}, output); usable != kExitOk) return usable;
    int status = kExitOk;
    std::int64_t dataStart = 0;
    auto edited = LoadForTextEdit(a, dataStart, status);
    if (!edited) return status;
    const std::vector<TextChange> changes{
        {OffsetText(static_cast<std::int64_t>(offset)), static_cast<std::int64_t>(offset) - dataStart, std::nullopt, text}};
    // A single text has no prior refusals, so an empty list is passed.
    return WriteTexts({a.positional[0]}, output, *edited, changes, {}, a);
}

int RunImport(const ParsedArgs& a) {
    if (a.positional.size() != 2 || !a.Get("-o")) return UsageError(kImportUsage);
    const std::string& output = *a.Get("-o");
    // Both the image and the PO file count as inputs, so -o cannot name either one.
    const std::vector<std::string> inputs{a.positional[0], a.positional[1]};
    if (const int usable = CheckOutput(inputs, output); usable != kExitOk) return usable;
    // The PO file is read and turned into changes before the image is loaded; entries it cannot
    // turn into changes become refusals, which WriteTexts reports.
    const auto entries = ReadPoFile(a.positional[1]);
    if (!entries) return ReportError(entries.error());
    PoChanges changes = PoEntriesToChanges(*entries);
    int status = kExitOk;
    std::int64_t dataStart = 0;
    auto edited = LoadForTextEdit(a, dataStart, status);
    if (!edited) return status;
    return WriteTexts(inputs, output, *edited, changes.changes, std::move(changes.refusals), a);
}

}  // namespace

// A group with no run of its own: the word after "text" picks a command. An unknown word is
// reported after unknownMessage, and a missing word prints only the usage.
ZELMOR_REGISTER_COMMAND({
    .name = "text",
    .usage = kTextUsage,
    .commands = {{.name = "list", .usage = kListUsage, .flags = {"--json"}, .run = RunList},
                 {.name = "set", .usage = kSetUsage, .valued = {"-o"}, .flags = {kAllowMissingFlag, kAllowDamagedFlag},
                  .run = RunSet},
                 {.name = "export", .usage = kExportUsage, .valued = {"-o"}, .run = RunExport},
                 {.name = "import", .usage = kImportUsage, .valued = {"-o"}, .flags = {kAllowMissingFlag, kAllowDamagedFlag},
                  .run = RunImport}},
    .unknownMessage = "unknown text command: ",
});

}  // namespace zelmor::cli
