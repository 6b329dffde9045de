#include "edit/image_state.h"

#include <algorithm>
#include <cstring>

#include "common/cp936.h"
#include "image/lzma_packing.h"
#include "image/module_crc.h"
#include "image/picture_settings.h"
#include "picture/picture_module.h"
#include "picture/picture_stream.h"

namespace zelmor {
namespace {

int MainCodeIndex(const ModuleTable& table) { return table.Holder(TablePosition::MainCode); }

int SettingsIndex(const ModuleTable& table) { return table.Holder(TablePosition::ModeByte); }

std::string CharacterAt(ByteView mainCode, std::int64_t codeTableStart, std::int64_t k) {
    const auto unit = ReadLE16(mainCode, codeTableStart + 2 * k);
    if (!unit) return "第 " + std::to_string(k + 1) + " 个字";
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(*unit));
    return "第 " + std::to_string(k + 1) + " 个字 " + text + " \"" + Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(*unit))) + "\"";
}

constexpr char kMapAnchorProblem[] =
    "GB2312 对照表的第一条不再是 \"阿\" (B0A2):字表缺少 U+963F \"阿\",或含有编码在它之前的字 (如 U+554A \"啊\"),"
    "而对照表中没有这些字的记录";

// Why the library in `after` is not found as `before` was: the missing or misplaced character.
std::string FontRecordProblem(const FontLibrary& before, const FontLibrary& after, ByteView mainCodeAfter) {
    const std::string prefix = "导入后字库无法按原样找到,已拒绝,未写入: ";
    const std::int64_t closing = std::int64_t{before.codeTableStart} + 2 * (std::int64_t{before.charCount} - 2);
    // The map's first record (B0A2, U+96xx) is what the search for the library starts from.
    if (before.mapTable >= 0) {
        const auto code = ReadLE16(mainCodeAfter, before.mapTable);
        const auto point = ReadLE16(mainCodeAfter, before.mapTable + 2);
        if (!code || !point || !IsMapAnchor(*code, *point)) return prefix + kMapAnchorProblem;
    }
    if (!after.located() || after.charCount != before.charCount || after.codeTableStart != before.codeTableStart) {
        // A closing pair earlier in the code table ends the library there.
        for (std::int64_t k = 0; k + 1 < before.charCount - 1; ++k) {
            const auto a = ReadLE16(mainCodeAfter, before.codeTableStart + 2 * k);
            const auto b = ReadLE16(mainCodeAfter, before.codeTableStart + 2 * k + 2);
            if (a && b && IsClosingPair(*a, *b))
                return prefix + CharacterAt(mainCodeAfter, before.codeTableStart, k) + " 与其后的 U+9F99 \"龙\" 位置不对:" +
                       "它们只能是字表的最后两个字";
        }
        const auto a = ReadLE16(mainCodeAfter, closing);
        const auto b = ReadLE16(mainCodeAfter, closing + 2);
        if (!a || !b || !IsClosingPair(*a, *b))
            return prefix + "字表缺少最后两个字 U+9F50 \"齐\" U+9F99 \"龙\" (或 U+9ED8 U+9F99)";
        return prefix + "字库的码表位置改变 (找到 " + std::to_string(after.charCount) + " 个字)";
    }
    if (after.standardLayout != before.standardLayout) {
        for (std::int64_t k = 0; k < before.charCount; ++k) {
            const auto start = SubRange(mainCodeAfter, before.startTable + k, 1);
            if (start && MarksStandardLayout(closing, before.startTable + k, (*start)[0]))
                return prefix + CharacterAt(mainCodeAfter, before.codeTableStart, k) +
                       " 的点阵从第 " + std::to_string((*start)[0] / 3 + 1) + " 行才开始,使字库被认作标准格式";
        }
        return prefix + "字库格式改变";
    }
    if (after.mapTable != before.mapTable) return prefix + kMapAnchorProblem;
    return prefix + "字库的表格位置改变";
}

bool SamePlace(const FontLibrary& a, const FontLibrary& b, bool capacityMayDiffer) {
    FontLibrary x = a;
    FontLibrary y = b;
    x.glyphDataLength = y.glyphDataLength = 0;
    if (capacityMayDiffer) x.glyphCapacity = y.glyphCapacity = 0;
    return x == y;
}

}  // namespace

std::optional<std::pair<std::int64_t, std::int64_t>> ChangedRange(ByteView before, ByteView after) {
    const std::size_t size = std::min(before.size(), after.size());
    std::size_t first = 0;
    constexpr std::size_t kBlock = 4096;
    while (first < size) {
        const std::size_t n = std::min(kBlock, size - first);
        if (std::memcmp(before.data() + first, after.data() + first, n) != 0) break;
        first += n;
    }
    while (first < size && before[first] == after[first]) ++first;
    if (first == size) return std::nullopt;
    std::size_t last = size;
    while (last > first && before[last - 1] == after[last - 1]) --last;
    return std::pair<std::int64_t, std::int64_t>{static_cast<std::int64_t>(first), static_cast<std::int64_t>(last)};
}

bool ImageState::ModuleEdited(int i) const {
    if (!table.HasModule(i)) return false;
    const ModuleEntry& m = table.Module(i);
    if (!m.crcBad || m.crcOutside) return false;
    // Its room as the header states it, and whatever its CRC covers beyond.
    const std::int64_t first = m.start;
    const std::int64_t last = std::max<std::int64_t>(std::int64_t{m.start} + m.nextOffset, ModuleDataRange(m).last);
    return std::any_of(editedRanges.begin(), editedRanges.end(),
                       [&](const auto& r) { return r.first < last && r.second > first; });
}

namespace {

// The state's table and font from a walk and the library located with it. A font place kept
// by an import stays while the locator finds the library as that import left it, so a
// second import writes where the first did; any edit that changes what the locator finds
// lets it go.
void TakeWalkAndFont(ImageState& state, ModuleTable walked, const FontLibrary& found, WalkReason reason) {
    state.table = std::move(walked);
    if (reason == WalkReason::Open) state.keptFont.reset();
    if (state.keptFont && state.keptFont->found == found) {
        state.font = state.keptFont->place;
        state.font.glyphDataLength = found.glyphDataLength;
    } else {
        state.keptFont.reset();
        state.font = found;
    }
    if (reason == WalkReason::Open || reason == WalkReason::Save) {
        state.editedRanges.clear();
        if (reason == WalkReason::Open) state.imports.clear();
    }
}

}  // namespace

void TakeWalk(ByteView image, ImageState& state, ModuleTable walked, WalkReason reason) {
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
    const ModuleTable& before = state.table;
    // The module the edit is about is checked before anything indexes the table with it.
    if (scope.kind == EditKind::PictureImport && before.PictureIndex() < 0)
        return Fail(ErrorCode::NotFound, kNoPictureModuleMessage);
    if (scope.kind != EditKind::PictureImport && !before.HasModule(scope.module))
        return Fail(ErrorCode::InvalidArgument, "请先选择一个模块");
    std::vector<std::uint8_t> copy = image;
    ModuleTable working = before;
    if (auto done = edit(copy, working); !done) return done;
    ModuleTable after;
    WalkModuleChain(copy, after);
    const FontLibrary found = AnalyseFontLibrary(copy, after);
    if (scope.check)
        if (auto checked = scope.check(copy, after, found); !checked) return checked;
    if (auto no_worse = CheckChainNoWorse(before, after); !no_worse) return no_worse;
    const std::int64_t size = static_cast<std::int64_t>(image.size());
    if (scope.kind == EditKind::PictureImport) {
        // The moves reach from module 1 to the end of the module behind the picture's room.
        const int p = before.PictureIndex();
        const int last = std::min(p + 1, before.count - 1);
        // The boot loader's header (its next offset) changes too, so the range starts at 0.
        const std::int64_t to = ModuleRoom(before.Module(last), size).last;
        if (auto outside = CheckUnchangedOutside(image, copy, 0, to); !outside) return outside;
        if (auto kept = CheckModulesKept(image, before, copy, after, p, false); !kept) return kept;
    } else {
        const ModuleEntry& m = before.Module(scope.module);
        const ModuleRange room = ModuleRoom(m, size);
        if (auto outside = CheckUnchangedOutside(image, copy, room.first, room.last); !outside) return outside;
        if (auto kept = CheckModulesKept(image, before, copy, after, scope.module, true); !kept) return kept;
        // The edited module's length has to stay inside its room, or its CRC would cover the next module.
        const ModuleEntry& a = after.Module(scope.module);
        if (a.nextOffset > 0 && CrcCoveredRange(0, a.length).last > a.nextOffset)
            return Fail(ErrorCode::DoesNotFit, ModuleLabelText(after, scope.module) + " 的长度 0x" +
                                                   Hex8(static_cast<std::uint32_t>(a.length)) + " 超出它的空间 0x" +
                                                   Hex8(static_cast<std::uint32_t>(a.nextOffset)) + ",已拒绝");
    }
    ImportedData imported;
    if (scope.kind == EditKind::ModuleImport) {
        imported = ImportedData{before.Module(scope.module).start,
                                std::vector<std::uint8_t>(scope.imported.begin(), scope.imported.end())};
        if (auto held = CheckImportHeld(copy, after, imported); !held) return held;
    }
    // An imported packed stream has to unpack whole; no other edit may break a stream that
    // was whole, so a damaged image keeps its damage where it was and gains none.
    if (scope.kind != EditKind::PictureImport)
        if (auto problem = PackedStreamProblem(copy, after, scope.module);
            !problem.empty() && (scope.kind == EditKind::ModuleImport || PackedStreamProblem(image, before, scope.module).empty()))
            return Fail(ErrorCode::CorruptData, "这样修改会损坏压缩数据,已拒绝: " + problem);
    const auto changed = ChangedRange(image, copy);
    image.swap(copy);
    if (replaced) {
        *replaced = {};
        if (changed)
            *replaced = {changed->first, std::vector<std::uint8_t>(copy.begin() + changed->first, copy.begin() + changed->second)};
    }
    if (changed) state.editedRanges.push_back(*changed);
    if (scope.kind == EditKind::ModuleImport) {
        std::erase_if(state.imports, [&](const ImportedData& d) { return d.start == imported.start; });
        state.imports.push_back(std::move(imported));
    }
    // A picture import moves modules whole: what an earlier import put into one moves with it.
    if (scope.kind == EditKind::PictureImport)
        for (ImportedData& d : state.imports)
            for (int i = 0; i < before.count && i < after.count; ++i)
                if (before.Module(i).start == d.start) {
                    d.start = after.Module(i).start;
                    break;
                }
    // A font import keeps the place and room it wrote to (it was checked to leave that place).
    if (scope.kind == EditKind::FontImport && state.font.located()) state.keptFont = KeptFontPlace{state.font, found};
    // The walk of the copy is the walk of the image now.
    TakeWalkAndFont(state, std::move(after), found, WalkReason::Edit);
    return {};
}

Status ImportModuleChecked(std::vector<std::uint8_t>& image, ImageState& state, int i, ByteView file, ReplacedBytes* replaced,
                           ShorterData shorter) {
    return ApplyCheckedEdit(
        image, state, {EditKind::ModuleImport, i, file},
        [&](MutableByteView bytes, ModuleTable& table) { return ImportModule(table, file, i, bytes, shorter); }, replaced);
}

Status ImportSegmentChecked(std::vector<std::uint8_t>& image, ImageState& state, int i, ByteView file, ReplacedBytes* replaced) {
    // A segment carries the next offset of the slot it was exported from; one from a slot of
    // another size would move or cut every module behind. Said before anything is tried.
    if (state.table.HasModule(i)) {
        const ModuleEntry& m = state.table.Module(i);
        const auto next = ReadBE32(file, kHeaderNextOffset);
        if (next && static_cast<std::int64_t>(*next) != std::int64_t{m.nextOffset})
            return Fail(ErrorCode::DoesNotFit, ModuleLabelText(state.table, i) + " 的下一模块偏移是 0x" +
                                                   Hex8(static_cast<std::uint32_t>(m.nextOffset)) + ",导入的段写的是 0x" +
                                                   Hex8(*next) + " (来自另一大小的模块?),已拒绝");
    }
    return ApplyCheckedEdit(
        image, state, {EditKind::SegmentImport, i, {}},
        [&](MutableByteView bytes, ModuleTable& table) { return ImportSegment(table, file, i, bytes); }, replaced);
}

Status StoreSettingsChecked(std::vector<std::uint8_t>& image, ImageState& state, int mode, int dwell, ReplacedBytes* replaced) {
    const int settings = SettingsIndex(state.table);
    if (settings < 0) return Fail(ErrorCode::NotFound, kNoSettingsModuleText);
    return ApplyCheckedEdit(image, state, {EditKind::Settings, settings, {}}, [&](MutableByteView bytes, ModuleTable& table) {
        StorePictureSettings(table, bytes, mode, dwell);
        return Status{};
    }, replaced);
}

namespace {

using FontImportFunction = std::function<Result<TextImportResult>(MutableByteView mainCode, const FontLibrary& library)>;

Result<TextImportResult> ImportIntoFontLibrary(std::vector<std::uint8_t>& image, ImageState& state,
                                               const FontImportFunction& import, ReplacedBytes* replaced) {
    const FontLibrary library = state.font;
    if (!CanImportText(library)) return Fail(ErrorCode::NotFound, kNoLibraryMessage);
    const int mainIndex = MainCodeIndex(state.table);
    if (mainIndex < 0) return Fail(ErrorCode::NotFound, kNoLibraryMessage);
    Result<TextImportResult> result = Fail(ErrorCode::NotFound, kNoLibraryMessage);
    const auto edit = [&](MutableByteView bytes, ModuleTable& table) -> Status {
        const ByteView code = MainCodeData(bytes, table);
        if (code.empty()) return Fail(ErrorCode::NotFound, kNoLibraryMessage);
        const auto offset = static_cast<std::size_t>(code.data() - bytes.data());
        result = import(bytes.subspan(offset, code.size()), library);
        if (!result) return std::unexpected(result.error());
        return {};
    };
    // The library must be found again where it was, with the same list.
    const auto samePlace = [&](ByteView bytes, const ModuleTable& walked, const FontLibrary& found) -> Status {
        if (!SamePlace(library, found, result->glyphDataCut))
            return Fail(ErrorCode::InvalidArgument, FontRecordProblem(library, found, MainCodeData(bytes, walked)));
        return {};
    };
    if (auto done = ApplyCheckedEdit(image, state, {EditKind::FontImport, mainIndex, {}, samePlace}, edit, replaced); !done)
        return std::unexpected(done.error());
    return result;
}

}  // namespace

Status CheckPictureImportable(const ModuleTable& table) {
    if (table.PictureIndex() < 0) return Fail(ErrorCode::NotFound, kNoPictureModuleMessage);
    if (table.damage != ChainDamage::None)
        return Fail(ErrorCode::CorruptData, "模块链已损坏,不能替换画面:替换画面要移动模块,损坏处之后的模块可能因此丢失。" +
                                                ChainDamageText(table));
    int carriers = 0;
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

Result<PictureImportOutcome> ImportPictureStreamChecked(std::vector<std::uint8_t>& image, ImageState& state, ByteView stream,
                                                        ReplacedBytes* replaced) {
    if (auto importable = CheckPictureImportable(state.table); !importable) return std::unexpected(importable.error());
    Result<PictureImportOutcome> outcome = Fail(ErrorCode::NotFound, kNoPictureModuleMessage);
    const auto edit = [&](MutableByteView bytes, ModuleTable& working) -> Status {
        outcome = ImportPictureStream(bytes, working, stream);
        if (!outcome) return std::unexpected(outcome.error());
        return {};
    };
    if (auto done = ApplyCheckedEdit(image, state, {EditKind::PictureImport, state.table.PictureIndex(), {}}, edit, replaced); !done)
        return std::unexpected(done.error());
    return outcome;
}

Result<PictureImportOutcome> ImportPictureChecked(std::vector<std::uint8_t>& image, ImageState& state, ByteView pictureFile,
                                                  PictureDimensions size, std::vector<std::uint8_t>* decoded,
                                                  ReplacedBytes* replaced) {
    const ModuleTable& table = state.table;
    if (auto importable = CheckPictureImportable(table); !importable) return std::unexpected(importable.error());
    Result<PictureImportOutcome> outcome = Fail(ErrorCode::NotFound, kNoPictureModuleMessage);
    // A refused import (a file that is no picture, a size the encoder refuses) leaves the
    // image as it was, moves included; a picture that does not fit keeps the moves.
    const auto edit = [&](MutableByteView bytes, ModuleTable& working) -> Status {
        outcome = ImportPicture(bytes, working, pictureFile, size, decoded);
        if (!outcome) return std::unexpected(outcome.error());
        return {};
    };
    if (auto done = ApplyCheckedEdit(image, state, {EditKind::PictureImport, table.PictureIndex(), {}}, edit, replaced); !done)
        return std::unexpected(done.error());
    return outcome;
}

Result<SaveReport> SaveImageChecked(std::vector<std::uint8_t>& image, ImageState& state, const std::filesystem::path& path,
                                    const WriteOptions& write, bool allowDamaged) {
    SaveOptions options{allowDamaged, state.imports, write.inputs};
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
