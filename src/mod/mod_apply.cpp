/*
 * Applies a mod's entries through an Applier that edits a working copy of the bytes and
 * ImageState. ApplyMod first checks that every label in options.only names an entry. It then hands
 * each selected entry, in manifest order, to Applier::Apply, which dispatches by kind to the
 * module, hunk, picture, settings or font path and returns a Step saying whether the entry was
 * already held and what was done. A refusal does not stop the loop, and extra hunk refusals are
 * drained after each failure. Only a run with no refusals updates hunk offsets and swaps the copy
 * into the caller's image and state.
 */
#include "mod/mod_apply.h"

#include <algorithm>
#include <utility>

#include "decoder/mpeg_decoder.h"
#include "font/glyph.h"
#include "image/module_io.h"
#include "image/module_kinds.h"
#include "image/picture_settings.h"
#include "mod/mod_create.h"
#include "mod/mod_hunks.h"
#include "mod/sha256.h"
#include "picture/picture_module.h"
#include "picture/picture_stream.h"

namespace zelmor {
namespace {


// First eight characters of a hex hash, for refusal messages; a shorter string is returned whole.
std::string Short(const std::string& hash) { return hash.substr(0, 8); }

// One applied entry before ApplyMod turns it into a ModEntryOutcome; dataImageOffset stays -1
// unless a hunk entry targets an unpacked module.
struct Step {
    Step() = default;
    Step(bool held, std::string said) : alreadyApplied(held), text(std::move(said)) {}
    bool alreadyApplied = false;
    std::string text;
    std::vector<HunkPlace> hunks;
    std::int64_t dataImageOffset = -1;
};

class Applier {
public:
    // Holds references to ApplyMod's working image and state, so each entry sees the bytes and
    // table left by the entries before it.
    Applier(std::vector<std::uint8_t>& image, ImageState& state, const Mod& mod, const ModApplyOptions& options)
        : image_(image), state_(state), mod_(mod), options_(options) {}

    Result<Step> Apply(const ModEntry& entry) {
        const std::vector<std::uint8_t>& payload = mod_.Payload(entry);
        switch (entry.kind) {
            case ModEntryKind::Module: return ApplyModule(entry, payload);
            case ModEntryKind::Picture: return ApplyPicture(payload);
            case ModEntryKind::Settings: return ApplySettings(payload);
            case ModEntryKind::Font: return ApplyFont(entry, payload);
        }
        // Reached only for a kind value outside the four handled enumerators.
        return Fail(ErrorCode::InvalidArgument, "未知的条目");
    }

    // The refusals of further hunks of the entry just refused (its first is the entry's refusal).
    std::vector<std::string> TakeExtraRefusals() { return std::exchange(extraRefusals_, {}); }

private:
    Result<Step> ApplyModule(const ModEntry& entry, ByteView payload) {
        // The target module is found as the nth module of that name, not by index, so the target
        // may order its modules differently.
        const int i = FindModuleByName(state_.table, entry.module, entry.occurrence);
        const std::string name = "模块 \"" + entry.Label() + "\"";
        if (i < 0) return Fail(ErrorCode::NotFound, "目标固件中没有" + name);
        // Index 0 is refused even when the name matches; mod creation never records the boot
        // module either.
        if (i == 0) return Fail(ErrorCode::InvalidArgument, name + " 是引导模块,改版包不改它");
        auto data = ModuleData(state_.table, i, image_);
        if (!data) return Fail(data.error().code, name + ": " + data.error().message);
        // Hunk entries hash with masked ranges and may search by context, so they take their own
        // path with the unpacked data.
        if (entry.HasHunks()) return ApplyHunks(entry, i, std::move(*data));
        auto found = Sha256Hex(*data);
        if (!found) return unexpected(found.error());
        // The new hash is checked before the base hash, so re-applying a mod reports "already
        // applied" rather than a refusal.
        if (*found == entry.newSha256) return Step{true, kAlreadyAppliedText};
        if (*found != entry.baseSha256)
            return Fail(ErrorCode::InvalidArgument, name + " 不是改版包的原模块: 应为 SHA-256 " + Short(entry.baseSha256) +
                                                        ",实为 " + Short(*found));
        // The entry carries the module's length with its data: a shorter module stays shorter.
        if (auto done = ImportModuleChecked(image_, state_, i, payload, nullptr, ShorterData::SetsLength); !done)
            return Fail(done.error().code, name + ": " + done.error().message);
        return Step{false, std::to_string(payload.size()) + " bytes" +
                               (state_.table.Module(i).packed ? " (packed again)" : "")};
    }

    Result<Step> ApplyHunks(const ModEntry& entry, int i, std::vector<std::uint8_t> data) {
        const std::string name = "模块 \"" + entry.Label() + "\"";
        if (auto fits = CheckHunkLimits(entry.hunks, entry.dataLength); !fits)
            return Fail(fits.error().code, name + ": " + fits.error().message);
        const std::int64_t length = static_cast<std::int64_t>(data.size());
        // The target as it was before the mod: the ranges other entries carry there are left out.
        const ByteRanges masked = CarriedRanges(state_.table, state_.font, i, length);
        // Leaving out the ranges other entries carry keeps settings and font changes from spoiling
        // the match, as creation hashed with the base's carried ranges left out.
        auto found = Sha256Without(data, masked);
        if (!found) return unexpected(found.error());
        const bool sameLength = length == entry.dataLength;
        Step step;
        const ModuleEntry& module = state_.table.Module(i);
        // Only an unpacked module has its data at a fixed image offset: the module start plus
        // kModuleHeaderSize.
        if (!module.packed) step.dataImageOffset = std::int64_t{module.start} + kModuleHeaderSize;
        // Already-applied needs an equal length as well as the new hash; each hunk is then
        // reported at its own recorded offset.
        if (sameLength && *found == entry.newSha256) {
            for (const ModHunk& h : entry.hunks)
                step.hunks.push_back({h.offset, static_cast<std::int64_t>(h.oldBytes.size()), HunkPlacement::AlreadyApplied, h.offset});
            step.alreadyApplied = true;
            step.text = kAlreadyAppliedText;
            return step;
        }
        // holdsBase tells LocateHunks the hunks lie at their recorded offsets; otherwise they are
        // found by context, which exact forbids.
        const bool holdsBase = sameLength && *found == entry.baseSha256;
        if (!holdsBase && options_.exact)
            return Fail(ErrorCode::InvalidArgument, name + " 不是改版包的原模块: 应为 SHA-256 " + Short(entry.baseSha256) +
                                                        ",实为 " + Short(*found) + " (--exact 不按上下文查找)");
        auto location = LocateHunks(entry.hunks, data, masked, holdsBase, entry.Label());
        if (!location) return unexpected(location.error());
        // The first refusal becomes the entry's error and the rest wait in extraRefusals_ for
        // ApplyMod to take, so every failed hunk is listed.
        if (!location->refusals.empty()) {
            for (std::size_t k = 1; k < location->refusals.size(); ++k) extraRefusals_.push_back(location->refusals[k]);
            return Fail(ErrorCode::InvalidArgument, location->refusals.front());
        }
        int changed = 0;
        // places is indexed like entry.hunks: place k says where hunk k lands in data.
        for (std::size_t k = 0; k < location->places.size(); ++k) {
            const HunkPlace& place = location->places[k];
            // Hunks already in place are skipped, so a partly applied module gains only the
            // missing hunks.
            if (place.placement == HunkPlacement::AlreadyApplied) continue;
            const std::vector<std::uint8_t>& replacement = entry.hunks[k].newBytes;
            std::copy(replacement.begin(), replacement.end(), data.begin() + place.targetOffset);
            ++changed;
        }
        step.hunks = location->places;
        // When every hunk was already in place the module is not imported again and the image
        // stays unchanged.
        if (changed == 0) {
            step.alreadyApplied = true;
            step.text = kAlreadyAppliedText;
            return step;
        }
        // The whole edited data goes back through ImportModuleChecked, which repacks a packed
        // module, as the step text reports.
        if (auto done = ImportModuleChecked(image_, state_, i, data, nullptr, ShorterData::SetsLength); !done)
            return Fail(done.error().code, name + ": " + done.error().message);
        step.text = std::to_string(changed) + " of " + std::to_string(entry.hunks.size()) + " hunks" +
                    (state_.table.Module(i).packed ? " (packed again)" : "");
        return step;
    }

    Result<Step> ApplyPicture(ByteView stream) {
        if (!state_.table.Picture()) return Fail(ErrorCode::NotFound, kNoPictureModuleMessage);
        const ModuleEntry& p = state_.table.Module(state_.table.PictureIndex());
        const auto current = ModuleDataBytes(image_, p);
        // When the current stream cannot be read, the comparison is skipped and the import is
        // tried.
        if (current && std::equal(current->begin(), current->end(), stream.begin(), stream.end()))
            return Step{true, kAlreadyAppliedText};
        // A negative budget is treated as 0: with budget -5 and refit set, any non-empty stream
        // takes the refit path.
        const std::int32_t budget = PlannedPictureBudget(image_, state_.table);
        // Without refit, an oversized stream goes to ImportPictureStreamChecked like any other,
        // and that call's refusal becomes the entry's refusal.
        if (stream.size() > static_cast<std::size_t>(std::max(budget, 0)) && options_.refit) {
            auto size = CheckPictureStream(stream);
            if (!size) return Fail(size.error().code, "画面: " + size.error().message);
            auto picture = DecodeStreamPicture(stream);
            if (!picture) return Fail(picture.error().code, "画面: " + picture.error().message);
            // The decoded picture is encoded again to fit the room; replaced being false means
            // even the new encoding did not fit.
            auto outcome = ImportPictureChecked(image_, state_, *picture, *size);
            if (!outcome) return Fail(outcome.error().code, "画面: " + outcome.error().message);
            if (!outcome->replaced) return Fail(ErrorCode::DoesNotFit, "画面: 重新编码后仍放不下 (" + std::to_string(budget) + " 字节)");
            return Step{false, "refitted: " + std::to_string(stream.size()) + " bytes did not fit " + std::to_string(budget) +
                                   ", encoded again as " + std::to_string(outcome->fit.bytes) + " bytes"};
        }
        auto outcome = ImportPictureStreamChecked(image_, state_, stream);
        if (!outcome) return Fail(outcome.error().code, "画面: " + outcome.error().message);
        return Step{false, std::to_string(stream.size()) + " bytes, moved " + std::to_string(outcome->moves.zeroRunMoved) + " " +
                               std::to_string(outcome->moves.nextModuleMoved)};
    }

    Result<Step> ApplySettings(ByteView payload) {
        // Mode is the first payload byte and dwell the second, the order in which mod creation
        // writes them.
        const int mode = payload[0], dwell = payload[1];
        if (!state_.table.ModeByte() || !state_.table.DwellByte()) return Fail(ErrorCode::NotFound, std::string("目标") + kNoSettingsModuleText);
        const auto m = image_.at(static_cast<std::size_t>(*state_.table.ModeByte()));
        const auto d = image_.at(static_cast<std::size_t>(*state_.table.DwellByte()));
        // Both stored bytes already equal to the payload means there is nothing to write.
        if (m == mode && d == dwell) return Step{true, kAlreadyAppliedText};
        if (auto done = StoreSettingsChecked(image_, state_, mode, dwell); !done)
            return Fail(done.error().code, "画面设置: " + done.error().message);
        return Step{false, "mode " + std::to_string(mode) + " dwell " + std::to_string(dwell)};
    }

    Result<Step> ApplyFont(const ModEntry& entry, ByteView payload) {
        // Each record is a two-byte code unit followed by a glyph, kModFontRecordBytes in all; n
        // counts whole records.
        const std::size_t n = payload.size() / kModFontRecordBytes;
        const FontLibrary& library = state_.font;
        if (!library.located()) return Fail(ErrorCode::NotFound, "字库: 目标固件中没有找到字库");
        const Json& base = entry.baseLibrary;
        // baseCount is -1 when the recorded base library lacks an integer charCount, and that
        // switches the count check off.
        const auto baseCount = base.is_object() && base.contains("charCount") && base["charCount"].is_number_integer()
                                   ? base["charCount"].get<std::int64_t>()
                                   : std::int64_t{-1};
        // All of the base library's characters, closing pair included: only for a library of that count.
        if (static_cast<std::int64_t>(n) == baseCount && library.charCount != baseCount)
            return Fail(ErrorCode::InvalidArgument, "字库: 改版包带有原字库全部 " + std::to_string(n) +
                                                        " 个字 (含结尾的两个字),只能用于同样字数的字库;目标字库有 " +
                                                        std::to_string(library.charCount) + " 个字");
        const auto [list, glyphs] = SplitFontRecords(payload);
        if (AlreadyHolds(library, list, glyphs, n)) return Step{true, kAlreadyAppliedText};
        auto done = ImportFontGlyphsChecked(image_, state_, list, glyphs);
        if (!done) return Fail(done.error().code, "字库: " + done.error().message);
        return Step{false, std::to_string(n) + " characters"};
    }

    bool AlreadyHolds(const FontLibrary& library, ByteView list, ByteView glyphs, std::size_t n) const {
        // The library counts as already held when its first n code table entries equal list from
        // the list's third byte on, and its glyphs begin with the mod's glyph bytes.
        const ByteView code = MainCodeData(image_, state_.table);
        const auto table = SubRange(code, library.codeTableStart, 2 * static_cast<std::int64_t>(n));
        // A code table range outside the main code counts as not held.
        if (!table || !std::equal(table->begin(), table->end(), list.begin() + 2, list.end())) return false;
        const auto held = LibraryGlyphs(library, code);
        return held && held->size() >= glyphs.size() && std::equal(glyphs.begin(), glyphs.end(), held->begin());
    }

    std::vector<std::uint8_t>& image_;
    ImageState& state_;
    const Mod& mod_;
    const ModApplyOptions& options_;
    // Filled by ApplyHunks when more than one hunk fails, and emptied by each TakeExtraRefusals.
    std::vector<std::string> extraRefusals_;
};

}  // namespace

ModApplyReport ApplyMod(std::vector<std::uint8_t>& image, ImageState& state, const Mod& mod, const ModApplyOptions& options) {
    ModApplyReport report;
    // Every label in only that names no entry is refused before anything is applied.
    for (const std::string& name : options.only) {
        const auto& entries = mod.manifest.entries;
        if (std::none_of(entries.begin(), entries.end(), [&](const ModEntry& e) { return e.Label() == name; }))
            report.refusals.push_back("改版包中没有条目 \"" + name + "\"");
    }
    if (report.Refused()) return report;
    // The work is done on copies, so image and state stay untouched unless the whole mod succeeds.
    std::vector<std::uint8_t> working = image;
    ImageState workingState = state;
    Applier applier(working, workingState, mod, options);
    for (const ModEntry& entry : mod.manifest.entries) {
        if (!options.only.empty() && std::find(options.only.begin(), options.only.end(), entry.Label()) == options.only.end())
            continue;
        auto step = applier.Apply(entry);
        if (!step) {
            report.refusals.push_back(entry.Label() + ": " + step.error().message);
            for (const std::string& more : applier.TakeExtraRefusals()) report.refusals.push_back(entry.Label() + ": " + more);
            // The loop continues instead of returning, so later entries are still tried and the
            // report lists every refusal.
            continue;
        }
        report.applied.push_back({entry.Label(), step->alreadyApplied, step->text, step->hunks, step->dataImageOffset});
    }
    if (report.Refused()) {
        // A refused report never lists partial work.
        report.applied.clear();
        return report;
    }
    // A later entry (the picture's moves) may have moved a module: its data's image offset as it ends up.
    for (ModEntryOutcome& outcome : report.applied) {
        // Only hunk entries carry an offset to update.
        if (outcome.hunks.empty()) continue;
        for (const ModEntry& entry : mod.manifest.entries) {
            if (entry.Label() != outcome.label) continue;
            const int i = FindModuleByName(workingState.table, entry.module, entry.occurrence);
            // A packed module keeps -1, since its data is not laid out in the image as it is.
            if (i >= 0 && !workingState.table.Module(i).packed)
                outcome.dataImageOffset = std::int64_t{workingState.table.Module(i).start} + kModuleHeaderSize;
        }
    }
    // The copy replaces the caller's image and state only here, after every entry has passed.
    image.swap(working);
    state = std::move(workingState);
    return report;
}

}  // namespace zelmor
