/*
 * Connects the open ImageDocument to the mod code in three ways: the bytes a save would write, a
 * mod from the opened bytes to those bytes, and a two-phase apply. TryMod runs ApplyMod on copies
 * of the document's bytes and state and stamps the document's revision. CommitModTrial checks that
 * this revision still holds before moving the trial into the document with one ApplyEdits call.
 */
#include "mod/document_mod.h"

#include <algorithm>
#include <utility>

#include "image/module_crc.h"

namespace zelmor {

Result<std::vector<std::uint8_t>> DocumentBytesAsSaved(const ImageDocument& document) {
    if (!document.IsOpen()) return Fail(ErrorCode::NotFound, "没有打开的固件");
    std::vector<std::uint8_t> bytes(document.Bytes().begin(), document.Bytes().end());
    ImageState state = document.State();
    if (auto done = StoreSettingsSelection(bytes, state, document.Settings()); !done) return unexpected(done.error());
    ModuleTable table;
    // The settings selection has just been stored into the copy, and the chain is walked afresh so
    // the CRC fix covers the bytes as stored.
    WalkModuleChain(bytes, table);
    (void)FixModuleCrcs(table, bytes);  // a range past the end is damage, which CreateMod names
    return bytes;
}

Result<Mod> CreateModSinceOpen(const ImageDocument& document, const ModCreateOptions& options) {
    auto modded = DocumentBytesAsSaved(document);
    if (!modded) return unexpected(modded.error());
    ModuleTable baseTable, moddedTable;
    // Each image gets its own walk, because edits since the open may have moved or resized
    // modules.
    WalkModuleChain(document.OpenedBytes(), baseTable);
    WalkModuleChain(*modded, moddedTable);
    return CreateMod(document.OpenedBytes(), baseTable, *modded, moddedTable, options);
}

// False for a refused trial, and true when no entry was taken, since all_of holds on an empty
// list.
bool ModTrial::AllAlreadyApplied() const {
    return !report.Refused() && std::all_of(report.applied.begin(), report.applied.end(),
                                            [](const ModEntryOutcome& e) { return e.alreadyApplied; });
}

ModTrial TryMod(const ImageDocument& document, const Mod& mod, const ModApplyOptions& options) {
    ModTrial trial;
    trial.revision = document.Revision();
    if (!document.IsOpen()) {
        trial.report.refusals.push_back("没有打开的固件");
        return trial;
    }
    trial.bytes.assign(document.Bytes().begin(), document.Bytes().end());
    trial.state = document.State();
    trial.report = ApplyMod(trial.bytes, trial.state, mod, options);
    if (trial.report.Refused()) {
        // A refused trial keeps only its report.
        trial.bytes = {};
        trial.state = {};
    }
    return trial;
}

Status CommitModTrial(ImageDocument& document, ModTrial trial, const std::string& label) {
    if (trial.report.Refused()) return Fail(ErrorCode::InvalidArgument, trial.report.refusals.front());
    // A revision mismatch means the document was edited after TryMod; the size check is a further
    // guard before the bytes are swapped in.
    if (!document.IsOpen() || document.Revision() != trial.revision || document.Bytes().size() != trial.bytes.size())
        return Fail(ErrorCode::InvalidArgument, "固件在检查改版包之后已改变,未应用");
    return document.ApplyEdits(
        [&](std::vector<std::uint8_t>& bytes, ImageState& state) -> Status {
            bytes = std::move(trial.bytes);
            state = std::move(trial.state);
            return {};
        },
        label);
}

}  // namespace zelmor
