/*
 * Runs each image edit as a checked transaction. ApplyCheckedEdit copies the bytes, lets the edit
 * work on the copy and walks the copy afresh. It then runs the scope's own check and the chain,
 * scope, import-held and packed-stream checks, and only after all of them swaps the copy in. Each
 * entry point (module, segment, settings, font and picture imports) wraps its own work as an
 * EditScope plus an edit function. On success the state records the changed range and takes the
 * copy's walk. TakeWalkAndFont decides by WalkReason what the state forgets: an open drops
 * everything kept, a save only the edited ranges.
 */
#include "edit/image_state.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "edit/font_import_messages.h"
#include "edit/import_records.h"
#include "edit/packed_stream_rule.h"
#include "image/module_crc.h"
#include "image/picture_settings.h"
#include "picture/picture_module.h"
#include "picture/picture_stream.h"

namespace zelmor {
namespace {

int MainCodeIndex(const ModuleTable& table) { return table.Holder(TablePosition::MainCode); }

int SettingsIndex(const ModuleTable& table) { return table.Holder(TablePosition::ModeByte); }

}  // namespace

// Only the first min(size) bytes are compared, so two buffers that differ only in length give no
// range. Example: before {1,2,3,4}, after {1,9,3,8}: the forward scan stops at 1, the backward
// scan stops at once at 4, giving [1,4).
std::optional<std::pair<std::int64_t, std::int64_t>> ChangedRange(ByteView before, ByteView after) {
    const std::size_t size = std::min(before.size(), after.size());
    std::size_t first = 0;
    // Equal 4096-byte blocks are skipped with memcmp; `first` stays at the start of the block that
    // differed, and the byte loop below finds the exact byte.
    constexpr std::size_t kBlock = 4096;
    while (first < size) {
        const std::size_t n = std::min(kBlock, size - first);
        if (std::memcmp(before.data() + first, after.data() + first, n) != 0) break;
        first += n;
    }
    while (first < size && before[first] == after[first]) ++first;
    // No differing byte in the common part.
    if (first == size) return std::nullopt;
    std::size_t last = size;
    while (last > first && before[last - 1] == after[last - 1]) --last;
    return std::pair<std::int64_t, std::int64_t>{static_cast<std::int64_t>(first), static_cast<std::int64_t>(last)};
}

// True only for a module whose CRC is bad, not flagged crcOutside, and whose range overlaps a
// range an edit changed since the last open or save.
bool ImageState::ModuleEdited(int i) const {
    if (!table.HasModule(i)) return false;
    const ModuleEntry& m = table.Module(i);
    // A module whose CRC is still good counts as unedited even when an edited range touches it.
    if (!m.crcBad || m.crcOutside) return false;
    // Its room as the header states it, and whatever its CRC covers beyond.
    const std::int64_t first = m.start;
    // Example: start 0x1000, nextOffset 0x800 and data ending at 0x1900 give [0x1000,0x1900); an
    // edited range [0x18F0,0x1A00) overlaps it, since 0x18F0 < 0x1900 and 0x1A00 > 0x1000.
    const std::int64_t last = std::max<std::int64_t>(std::int64_t{m.start} + m.nextOffset, ModuleDataRange(m).last);
    return std::any_of(editedRanges.begin(), editedRanges.end(),
                       [&](const auto& r) { return r.first < last && r.second > first; });
}

namespace {

// The state's table and font from a walk and the library located with it.
void TakeWalkAndFont(ImageState& state, ModuleTable walked, const FontLibrary& found, WalkReason reason) {
    state.table = std::move(walked);
    // Reset before FontAfterWalk so a newly opened image never inherits the font place kept from
    // the previous one.
    if (reason == WalkReason::Open) state.keptFont.reset();
    state.font = FontAfterWalk(state.keptFont, found);
    // Open and Save clear the edited ranges; only Open also forgets the imports, so a save keeps
    // them for the next save. Edit and Restore keep both.
    if (reason == WalkReason::Open || reason == WalkReason::Save) {
        state.editedRanges.clear();
        if (reason == WalkReason::Open) state.imports.clear();
    }
}

}  // namespace

void TakeWalk(ByteView image, ImageState& state, ModuleTable walked, WalkReason reason) {
    // The library is located on the new walk before the walk is moved into the state.
    const FontLibrary found = AnalyseFontLibrary(image, walked);
    TakeWalkAndFont(state, std::move(walked), found, reason);
}

void RewalkImage(ByteView image, ImageState& state, WalkReason reason) {
    ModuleTable walked;
    WalkModuleChain(image, walked);
    TakeWalk(image, state, std::move(walked), reason);
}

Status ApplyCheckedEdit(std::vector<std::uint8_t>& image, ImageState& state, const EditScope& scope, const EditFunction& edit,
                        ReplacedBytes* replaced) {
    // `before` refers into state.table, which stays untouched until TakeWalkAndFont at the end, so
    // every use of it below still sees the old table.
    const ModuleTable& before = state.table;
    // Checked before any copy is made.
    if (auto known = CheckScopeModule(scope, before); !known) return known;
    // All work happens on copies, so a refusal anywhere below leaves `image` and `state` exactly
    // as they were.
    std::vector<std::uint8_t> copy = image;
    // The table the edit updates serves the edit only; the state later takes the fresh walk of the
    // copy.
    ModuleTable working = before;
    if (auto done = edit(copy, working); !done) return done;
    ModuleTable after;
    WalkModuleChain(copy, after);
    const FontLibrary found = AnalyseFontLibrary(copy, after);
    // The optional hook (the font import's same-place check) sees the copy, its walk and the
    // library found in it.
    if (scope.check)
        if (auto checked = scope.check(copy, after, found); !checked) return checked;
    if (auto no_worse = CheckChainNoWorse(before, after); !no_worse) return no_worse;
    if (auto inside = CheckEditScope(scope, image, before, copy, after); !inside) return inside;
    ImportedData imported;
    if (scope.kind == EditKind::ModuleImport) {
        // The import is recorded at the module's start in the old table, holding its own shared
        // copy of the imported file.
        imported = ImportedData{before.Module(scope.module).start,
                                std::make_shared<const std::vector<std::uint8_t>>(scope.imported.begin(), scope.imported.end())};
        if (auto held = CheckImportHeld(copy, after, imported); !held) return held;
    }
    if (auto streams = CheckPackedStreams(scope, image, before, copy, after); !streams) return streams;
    // Computed before the swap; after it `copy` holds the old bytes, which is what the replaced
    // range must keep.
    const auto changed = ChangedRange(image, copy);
    image.swap(copy);
    if (replaced) {
        *replaced = {};
        if (changed)
            *replaced = {changed->first, std::vector<std::uint8_t>(copy.begin() + changed->first, copy.begin() + changed->second)};
    }
    // One entry per changing edit; ranges are appended, never merged.
    if (changed) state.editedRanges.push_back(*changed);
    if (scope.kind == EditKind::ModuleImport) RecordModuleImport(state.imports, std::move(imported));
    // A picture import may move modules, so the recorded imports are handed both the old and the
    // new table.
    if (scope.kind == EditKind::PictureImport) FollowModuleMoves(state.imports, before, after);
    // A font import keeps the place and room it wrote to (it was checked to leave that place).
    if (scope.kind == EditKind::FontImport && state.font.located()) state.keptFont = KeptFontPlace{state.font, found};
    // The walk of the copy is the walk of the image now.
    TakeWalkAndFont(state, std::move(after), found, WalkReason::Edit);
    return {};
}

Status ImportModuleChecked(std::vector<std::uint8_t>& image, ImageState& state, int i, ByteView file, ReplacedBytes* replaced,
                           ShorterData shorter) {
    // The file travels in the scope as well, where ApplyCheckedEdit turns it into the recorded
    // import.
    return ApplyCheckedEdit(
        image, state, {EditKind::ModuleImport, i, file},
        [&](MutableByteView bytes, ModuleTable& table) { return ImportModule(table, file, i, bytes, shorter); }, replaced);
}

Status ImportSegmentChecked(std::vector<std::uint8_t>& image, ImageState& state, int i, ByteView file, ReplacedBytes* replaced) {
    // A segment carries the next offset of the slot it was exported from; one from a slot of
    // another size would move or cut every module behind. Said before anything is tried.
    if (state.table.HasModule(i)) {
        const ModuleEntry& m = state.table.Module(i);
        // A file too short to hold the field reads as nothing and skips this check. Example: a
        // slot with 0x10000 and a segment stating 0x8000 is refused with DoesNotFit.
        const auto next = ReadBE32(file, kHeaderNextOffset);
        if (next && static_cast<std::int64_t>(*next) != std::int64_t{m.nextOffset})
            return Fail(ErrorCode::DoesNotFit, ModuleLabelText(state.table, i) + " 的下一模块偏移是 0x" +
                                                   Hex8(static_cast<std::uint32_t>(m.nextOffset)) + ",导入的段写的是 0x" +
                                                   Hex8(*next) + " (来自另一大小的模块?),已拒绝");
    }
    // The scope carries no imported bytes and a SegmentImport kind, so no import record is made.
    return ApplyCheckedEdit(
        image, state, {EditKind::SegmentImport, i, {}},
        [&](MutableByteView bytes, ModuleTable& table) { return ImportSegment(table, file, i, bytes); }, replaced);
}

Status StoreSettingsChecked(std::vector<std::uint8_t>& image, ImageState& state, int mode, int dwell, ReplacedBytes* replaced) {
    const int settings = SettingsIndex(state.table);
    // The settings module is the holder of the mode byte; without one there is nothing to store
    // into.
    if (settings < 0) return Fail(ErrorCode::NotFound, kNoSettingsModuleText);
    return ApplyCheckedEdit(image, state, {EditKind::Settings, settings, {}}, [&](MutableByteView bytes, ModuleTable& table) {
        // The edit itself never fails; the checks in ApplyCheckedEdit still decide whether the
        // bytes are taken.
        StorePictureSettings(table, bytes, mode, dwell);
        return Status{};
    }, replaced);
}

namespace {

using FontImportFunction = std::function<Result<TextImportResult>(MutableByteView mainCode, const FontLibrary& library)>;

Result<TextImportResult> ImportIntoFontLibrary(std::vector<std::uint8_t>& image, ImageState& state,
                                               const FontImportFunction& import, ReplacedBytes* replaced) {
    // Copied because ApplyCheckedEdit replaces state.font at its end; both the import and the
    // same-place check compare against this copy.
    const FontLibrary library = state.font;
    if (!CanImportText(library)) return Fail(ErrorCode::NotFound, kNoLibraryMessage);
    const int mainIndex = MainCodeIndex(state.table);
    if (mainIndex < 0) return Fail(ErrorCode::NotFound, kNoLibraryMessage);
    // Starts as a failure and becomes the import's outcome once the edit runs.
    Result<TextImportResult> result = Fail(ErrorCode::NotFound, kNoLibraryMessage);
    const auto edit = [&](MutableByteView bytes, ModuleTable& table) -> Status {
        const ByteView code = MainCodeData(bytes, table);
        if (code.empty()) return Fail(ErrorCode::NotFound, kNoLibraryMessage);
        // The main code's position in the working bytes, so the import gets a writable span over
        // the same range.
        const auto offset = static_cast<std::size_t>(code.data() - bytes.data());
        result = import(bytes.subspan(offset, code.size()), library);
        if (!result) return unexpected(result.error());
        return {};
    };
    // The library must be found again where it was, with the same list.
    const auto samePlace = [&](ByteView bytes, const ModuleTable& walked, const FontLibrary& found) -> Status {
        // Runs only after the edit succeeded, so `result` holds a value here.
        if (!SameFontPlace(library, found, result->glyphDataCut))
            return Fail(ErrorCode::InvalidArgument, FontRecordProblem(library, found, MainCodeData(bytes, walked)));
        return {};
    };
    // FontImport scope on the main code module, with the same-place check as its hook.
    if (auto done = ApplyCheckedEdit(image, state, {EditKind::FontImport, mainIndex, {}, samePlace}, edit, replaced); !done)
        return unexpected(done.error());
    return result;
}

}  // namespace

Status CheckPictureImportable(const ModuleTable& table) {
    if (table.PictureIndex() < 0) return Fail(ErrorCode::NotFound, kNoPictureModuleMessage);
    if (table.damage != ChainDamage::None)
        return Fail(ErrorCode::CorruptData, "模块链已损坏,不能替换画面:替换画面要移动模块,损坏处之后的模块可能因此丢失。" +
                                                ChainDamageText(table));
    int carriers = 0;
    // Example: two modules carrying kPictureModuleId give carriers = 2, and the import is refused
    // as ambiguous.
    for (int i = 0; i < table.count; ++i) carriers += table.Module(i).id == kPictureModuleId;
    if (carriers > 1)
        return Fail(ErrorCode::InvalidArgument, "有 " + std::to_string(carriers) + " 个模块带有图片模块的标识,不能确定替换哪一个");
    if (table.Module(table.PictureIndex()).packed)
        return Fail(ErrorCode::InvalidArgument, ModuleLabelText(table, table.PictureIndex()) + " 是压缩模块,不是图片模块");
    return {};
}

Result<TextImportResult> ImportFontChecked(std::vector<std::uint8_t>& image, ImageState& state, ByteView listFile,
                                           const RasterSettings& settings, const RenderCallbacks& callbacks,
                                           const AllowGlyphCut& allowCut, ReplacedBytes* replaced, bool keepGlyphs) {
    return ImportIntoFontLibrary(image, state, [&](MutableByteView mainCode, const FontLibrary& library) {
        return ImportTextToFontLibrary(mainCode, library, listFile, settings, callbacks, allowCut, keepGlyphs);
    }, replaced);
}

Result<TextImportResult> ImportFontGlyphsChecked(std::vector<std::uint8_t>& image, ImageState& state, ByteView listFile,
                                                 ByteView glyphs, ReplacedBytes* replaced) {
    return ImportIntoFontLibrary(image, state, [&](MutableByteView mainCode, const FontLibrary& library) {
        return ImportGlyphsToFontLibrary(mainCode, library, listFile, glyphs);
    }, replaced);
}

namespace {

// A picture import as one checked edit: refused before anything moves as
// CheckPictureImportable says; `import` runs on the working copy.
using PictureImport = std::function<Result<PictureImportOutcome>(MutableByteView bytes, ModuleTable& working)>;
Result<PictureImportOutcome> PictureImportChecked(std::vector<std::uint8_t>& image, ImageState& state,
                                                  const PictureImport& import, ReplacedBytes* replaced) {
    // Refused on the real table before any copy is made.
    if (auto importable = CheckPictureImportable(state.table); !importable) return unexpected(importable.error());
    // Replaced by the import's outcome when the edit runs.
    Result<PictureImportOutcome> outcome = Fail(ErrorCode::NotFound, kNoPictureModuleMessage);
    // A refused import (a file that is no picture, a size the encoder refuses) leaves the
    // image as it was, moves included; a picture that does not fit keeps the moves.
    const auto edit = [&](MutableByteView bytes, ModuleTable& working) -> Status {
        outcome = import(bytes, working);
        if (!outcome) return unexpected(outcome.error());
        return {};
    };
    // The picture module, already known to exist and to be the only carrier, is the scope.
    if (auto done = ApplyCheckedEdit(image, state, {EditKind::PictureImport, state.table.PictureIndex(), {}}, edit, replaced);
        !done)
        return unexpected(done.error());
    return outcome;
}

}  // namespace

Result<PictureImportOutcome> ImportPictureStreamChecked(std::vector<std::uint8_t>& image, ImageState& state, ByteView stream,
                                                        ReplacedBytes* replaced) {
    return PictureImportChecked(image, state, [&](MutableByteView bytes, ModuleTable& working) {
        return ImportPictureStream(bytes, working, stream);
    }, replaced);
}

// Decodes `pictureFile` and hands the decoded bitmap back through `decoded`.
Result<PictureImportOutcome> ImportPictureChecked(std::vector<std::uint8_t>& image, ImageState& state, ByteView pictureFile,
                                                  PictureDimensions size, PictureBitmap* decoded, ReplacedBytes* replaced) {
    return PictureImportChecked(image, state, [&](MutableByteView bytes, ModuleTable& working) {
        return ImportPicture(bytes, working, pictureFile, size, decoded);
    }, replaced);
}

// Takes an already decoded bitmap instead of a file.
Result<PictureImportOutcome> ImportPictureChecked(std::vector<std::uint8_t>& image, ImageState& state,
                                                  const PictureBitmap& picture, PictureDimensions size,
                                                  ReplacedBytes* replaced) {
    return PictureImportChecked(image, state, [&](MutableByteView bytes, ModuleTable& working) {
        return ImportPicture(bytes, working, picture, size);
    }, replaced);
}

Result<SaveReport> SaveImageChecked(std::vector<std::uint8_t>& image, ImageState& state,
                                    const std::optional<std::filesystem::path>& path, const WriteOptions& write,
                                    bool allowDamaged) {
    // Carries the recorded imports and the write inputs into the save.
    SaveOptions options{allowDamaged, state.imports, write.inputs};
    // SaveImage updates this copy; only on success does it become the state's table.
    ModuleTable table = state.table;
    auto saved = SaveImage(table, image, path, options);
    if (!saved) {
        // The save may have written CRCs into the buffer before the write failed.
        RewalkImage(image, state, WalkReason::Restore);
        return saved;
    }
    // The save walked the bytes it wrote.
    TakeWalk(image, state, std::move(table), WalkReason::Save);
    return saved;
}

}  // namespace zelmor
