// zelmor mod create | show | apply: mods, the changes of one image to another shared as a
// small file and applied to another firmware version.
#include <cstdio>
#include <iostream>
#include <sstream>

#include "cli/command.h"
#include "common/limits.h"
#include "common/terminal_text.h"
#include "mod/mod_apply.h"
#include "mod/mod_create.h"
#include "mod/mod_file.h"
#include "mod/mod_texts.h"

namespace zelmor::cli {
namespace {

constexpr char kCreateUsage[] = "zelmor mod create BASE MODDED -o NAME.zmod [--title TEXT] [--note TEXT]";
constexpr char kShowUsage[] = "zelmor mod show NAME.zmod [--json]";
constexpr char kApplyUsage[] =
    "zelmor mod apply IMAGE NAME.zmod -o OUT [--only NAME[,NAME...]] [--dry-run] [--exact] [--refit] [--allow-damaged]";
constexpr char kModUsage[] =
    "zelmor mod create BASE MODDED -o NAME.zmod [--title TEXT] [--note TEXT]\n"
    "  zelmor mod show NAME.zmod [--json]\n"
    "  zelmor mod apply IMAGE NAME.zmod -o OUT [--only NAME[,NAME...]] [--dry-run] [--exact] [--refit] [--allow-damaged]";

// Builds one line per entry: kind name, label, what it carries, and the first 8 characters of each
// SHA-256 text. An entry with hunks gives "2 hunks in 4096 bytes", a module entry without hunks
// "whole data, S bytes", and any other kind just "S bytes".
std::string EntryLine(const ModEntry& e) {
    const std::string what = e.HasHunks() ? std::to_string(e.hunks.size()) + " hunks in " + std::to_string(e.dataLength) + " bytes"
                             : e.kind == ModEntryKind::Module ? "whole data, " + std::to_string(e.size) + " bytes"
                                                              : std::to_string(e.size) + " bytes";
    return std::string(ModEntryKindName(e.kind)) + " " + TerminalText(e.Label()) + ": " + what + ", base " +
           e.baseSha256.substr(0, 8) + " new " + e.newSha256.substr(0, 8);
}

// Hunks are printed under their entry with a deeper indent. The not-carried list closes the block
// and reads "Not carried: nothing" when it is empty.
void PrintEntries(std::ostream& out, const ModManifest& m) {
    for (const ModEntry& e : m.entries) {
        out << "  " << EntryLine(e) << '\n';
        for (const ModHunk& h : e.hunks) out << "    " << TerminalText(ModHunkText(e, h)) << '\n';
    }
    out << "Not carried:" << (m.notCarried.empty() ? " nothing" : "") << '\n';
    for (const std::string& line : m.notCarried) out << "  " << TerminalText(line) << '\n';
}

// Checks the output against both images before loading either, and builds the mod from the two
// walked images. It writes the archive and lists the entries only after the write succeeds.
int RunCreate(const ParsedArgs& a) {
    if (a.positional.size() != 2 || !a.Get("-o")) return UsageError(kCreateUsage);
    const std::string& output = *a.Get("-o");
    const std::vector<std::string> inputs{a.positional[0], a.positional[1]};
    if (const int usable = CheckOutput(inputs, output); usable != kExitOk) return usable;
    int status = kExitOk;
    // Both loads share status, and the first failure returns its code.
    auto base = LoadWalkedImageOrReport(a.positional[0], status);
    if (!base) return status;
    auto modded = LoadWalkedImageOrReport(a.positional[1], status);
    if (!modded) return status;
    ModCreateOptions options;
    if (const std::string* title = a.Get("--title")) options.title = *title;
    if (const std::string* note = a.Get("--note")) options.note = *note;
    auto mod = CreateMod(base->image.bytes, base->table, modded->image.bytes, modded->table, options);
    // A mod that cannot be built ends with kExitFailed, printing only the error's message.
    if (!mod) return Report(kExitFailed, mod.error().message);
    auto archive = WriteModArchive(*mod);
    if (!archive) return ReportError(archive.error());
    if (const int written = WriteOutput(inputs, output, *archive); written != kExitOk) return written;
    std::ostringstream out;
    out << "Entries:\n";
    PrintEntries(out, mod->manifest);
    std::cout << out.str();
    return kExitOk;
}

// --json prints the manifest and returns; the text form adds title, note and writer before the
// entries.
int RunShow(const ParsedArgs& a) {
    if (a.positional.size() != 1) return UsageError(kShowUsage);
    auto mod = ReadModFile(a.positional[0]);
    if (!mod) return ReportError(mod.error());
    const ModManifest& m = mod->manifest;
    if (a.Has("--json")) {
        PrintJson(ModManifestJson(m));
        return kExitOk;
    }
    std::ostringstream out;
    out << "Title: " << TerminalText(m.title) << "\nNote: " << TerminalText(m.note) << "\nWriter: " << TerminalText(m.writer)
        << "\nEntries:\n";
    PrintEntries(out, m);
    std::cout << out.str();
    return kExitOk;
}

// Splits at commas and drops empty names: "a,,b," gives {a, b}, and "" gives nothing. The
// condition allows from == size, so the piece after the last comma is still examined.
std::vector<std::string> SplitNames(const std::string& text) {
    std::vector<std::string> names;
    std::string::size_type from = 0;
    while (from <= text.size()) {
        const auto comma = text.find(',', from);
        const std::string name = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (!name.empty()) names.push_back(name);
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return names;
}

// IMAGE and the mod are both positional. -o is required unless --dry-run is given, and on a dry
// run a given -o is not checked.
int RunApply(const ParsedArgs& a) {
    const bool dryRun = a.Has("--dry-run");
    if (a.positional.size() != 2 || (!dryRun && !a.Get("-o"))) return UsageError(kApplyUsage);
    const std::vector<std::string> inputs{a.positional[0], a.positional[1]};
    const std::string* output = a.Get("-o");
    if (output && !dryRun)
        if (const int usable = CheckOutput(inputs, *output); usable != kExitOk) return usable;
    ModApplyOptions options;
    options.refit = a.Has("--refit");
    options.exact = a.Has("--exact");
    if (const std::string* only = a.Get("--only")) {
        options.only = SplitNames(*only);
        // An --only value of commas alone, such as ",,", leaves no names and is a usage error.
        if (options.only.empty()) return UsageError(kApplyUsage, "--only needs at least one entry name");
    }
    // The mod file is read before the image is loaded, so a bad mod is reported without reading
    // the image.
    auto mod = ReadModFile(a.positional[1]);
    if (!mod) return ReportError(mod.error());
    int status = kExitOk;
    auto edited = LoadImageForEditOrReport(a.positional[0], status);
    if (!edited) return status;
    const bool allowDamaged = a.Has(kAllowDamagedFlag);
    if (const int allowed = CheckDamageAllowed(*edited, allowDamaged); allowed != kExitOk) return allowed;
    ModApplyReport report;
    // All entries are one edit of the document: its settings selection follows them.
    const auto applied = edited->ApplyEdits(
        [&](std::vector<std::uint8_t>& bytes, ImageState& state) -> Status {
            report = ApplyMod(bytes, state, *mod, options);
            if (report.Refused()) return Fail(ErrorCode::InvalidArgument, report.refusals.front());
            return {};
        },
        "mod apply");
    // A failure of ApplyEdits that is not a refusal prints its own message. Refusals are handled
    // next, and every one of them is listed.
    if (!applied && !report.Refused()) return Report(kExitFailed, applied.error().message);
    if (report.Refused()) {
        for (const std::string& refusal : report.refusals) Report(kExitFailed, refusal);
        // With two refusals this prints two lines, then "2 refusal(s): nothing written" ("would be
        // written" on a dry run), and exits with kExitFailed.
        return Report(kExitFailed, std::to_string(report.refusals.size()) + " refusal(s): nothing " +
                                       (dryRun ? "would be written" : "written"));
    }
    std::ostringstream out;
    for (const ModEntryOutcome& e : report.applied) {
        // On a dry run, entries not yet applied get "would apply, " before their text; entries
        // already applied print unchanged.
        out << TerminalText(e.label) << ": " << (dryRun && !e.alreadyApplied ? "would apply, " : "") << TerminalText(e.text) << '\n';
        for (const std::string& line : HunkPlaceLines(e)) out << "  " << TerminalText(line) << '\n';
    }
    // The listing is flushed before saving, so it is out before anything SaveEditedImage prints.
    std::cout << out.str() << std::flush;
    // A dry run still applies the mod in memory to build the report, but it never saves.
    if (dryRun) return kExitOk;
    return SaveEditedImage(inputs, *output, *edited, allowDamaged);
}

// The mod group has no run of its own. missingMessage and unknownMessage cover an absent or
// unknown subcommand.
ZELMOR_REGISTER_COMMAND({
    .name = "mod",
    .usage = kModUsage,
    .commands = {{.name = "create", .usage = kCreateUsage, .valued = {"-o", "--title", "--note"}, .run = RunCreate},
                 {.name = "show", .usage = kShowUsage, .flags = {"--json"}, .run = RunShow},
                 {.name = "apply", .usage = kApplyUsage, .valued = {"-o", "--only"},
                  .flags = {"--dry-run", "--exact", "--refit", kAllowDamagedFlag}, .run = RunApply}},
    .missingMessage = "mod needs a subcommand (create, show, apply)",
    .unknownMessage = "unknown mod subcommand: ",
});

}  // namespace
}  // namespace zelmor::cli
