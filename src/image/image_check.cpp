/*
 * Decides whether an image is damaged and whether an edit or a save may be kept. FindDamage
 * gathers chain damage and packed streams that do not unpack fully, and DamagedImageRefusal turns
 * that list into one message. The Check functions each compare a before state with an after state,
 * or an image with a recorded import. They return an empty Status on success, or a failure whose
 * message names the module. ChainReach gives CheckChainNoWorse a number by which two chains can be
 * ranked.
 */
#include "image/image_check.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "image/crc32_mpeg2.h"
#include "image/lzma_packing.h"
#include "image/module_io.h"

namespace zelmor {
std::string PackedStreamProblem(ByteView image, const ModuleTable& table, int i) {
    // An index outside the table, or a plain module, has no stream problem.
    if (!table.HasModule(i)) return {};
    const ModuleEntry& m = table.Module(i);
    if (!m.packed) return {};
    const auto data = ModuleDataBytes(image, m);
    // Three failures are told apart: data past the file's end, a stream whose unpacked size cannot
    // be read, and otherwise whatever the full unpacking reports.
    if (!data) return ModuleLabelText(table, i, m.start) + ": 压缩数据超出文件范围";
    const auto size = PackedUnpackedSize(*data);
    if (!size) return ModuleLabelText(table, i, m.start) + ": 压缩数据不完整";
    return PackedStreamProblem(table, i, UnpackModuleData(*data, *size));
}

std::string PackedStreamProblem(const ModuleTable& table, int i, const Result<UnpackedData>& unpacked) {
    if (!table.HasModule(i) || !table.Module(i).packed) return {};
    // An unpacking that failed outright passes its own error message on.
    if (!unpacked) return ModuleLabelText(table, i, table.Module(i).start) + ": " + unpacked.error().message;
    if (unpacked->complete) return {};
    // A partial stream is reported with the byte count it gave, the count it should give and the
    // decoder's code name.
    return ModuleLabelText(table, i, table.Module(i).start) + ": 压缩数据已损坏,只能解压出 " + std::to_string(unpacked->bytes.size()) + " 字节,应为 " +
           std::to_string(unpacked->wanted) + " 字节 (" + DecoderCodeName(unpacked->decoderCode) + ")";
}

std::vector<std::string> FindDamage(ByteView image, const ModuleTable& table, bool checkStreams) {
    std::vector<std::string> problems;
    // The chain's problem, if any, comes first, followed by the packed streams in module order.
    if (table.damage != ChainDamage::None) problems.push_back(ChainDamageText(table));
    if (checkStreams)
        for (int i = 0; i < table.count; ++i)
            if (auto problem = PackedStreamProblem(image, table, i); !problem.empty()) problems.push_back(std::move(problem));
    return problems;
}

std::string DamagedImageRefusal(const std::vector<std::string>& damage) {
    std::string text = "固件已损坏,未保存 (--allow-damaged 可照样保存):";
    // With no problems, the refusal is the heading line alone.
    for (const std::string& problem : damage) text += "\n  " + problem;
    return text;
}

std::int64_t ChainReach(const ModuleTable& table) {
    // Example: a chain broken at module 3 gives 3, one broken at module 5 gives 5, and a whole
    // chain gives the largest int64. CheckChainNoWorse therefore accepts going from 3 to 5 but not
    // from whole to 5.
    return table.damage == ChainDamage::None ? std::numeric_limits<std::int64_t>::max() : table.damagedModule;
}

Status CheckChainNoWorse(const ModuleTable& before, const ModuleTable& after) {
    // Equal reach passes, so an edit that leaves an existing break at the same module is accepted.
    if (ChainReach(after) >= ChainReach(before)) return {};
    return Fail(ErrorCode::DoesNotFit, "这样修改会损坏模块链,已拒绝: " + ChainDamageText(after));
}

Status CheckUnchangedOutside(ByteView before, ByteView after, std::int64_t from, std::int64_t to) {
    if (before.size() != after.size()) return Fail(ErrorCode::InvalidArgument, "固件大小被改变,已拒绝");
    const std::int64_t size = static_cast<std::int64_t>(before.size());
    // Clamping fits the range to the image and keeps it from being inverted. With 10 bytes, from
    // -5 and to 2 become [0, 2); from 4 and to 1 become the empty [4, 4).
    from = std::clamp<std::int64_t>(from, 0, size);
    to = std::clamp<std::int64_t>(to, from, size);
    const auto differs = [&](std::int64_t a, std::int64_t b) {
        // Empty stretches are never handed to memcmp; a mismatch anywhere before `from`, or from
        // `to` onward, refuses the edit.
        return b > a && std::memcmp(before.data() + a, after.data() + a, static_cast<std::size_t>(b - a)) != 0;
    };
    if (differs(0, from) || differs(to, size))
        return Fail(ErrorCode::DoesNotFit, "这样修改会改动模块以外的数据 (0x" + Hex8(static_cast<std::uint32_t>(from)) +
                                               " 到 0x" + Hex8(static_cast<std::uint32_t>(to)) + " 以外),已拒绝");
    return {};
}

Status CheckModulesKept(ByteView before, const ModuleTable& beforeTable, ByteView after, const ModuleTable& afterTable,
                        int edited, bool samePlaces) {
    // Modules behind a break in the chain are compared as far as both walks reach them.
    const int count = std::min(beforeTable.count, afterTable.count);
    // A different module count is refused only when the old chain was whole.
    if (afterTable.count != beforeTable.count && beforeTable.damage == ChainDamage::None)
        return Fail(ErrorCode::DoesNotFit, "这样修改会改变模块链 (原有 " + std::to_string(beforeTable.count) + " 个模块,改后 " +
                                               std::to_string(afterTable.count) + " 个),已拒绝");
    for (int i = 0; i < count; ++i) {
        const ModuleEntry& b = beforeTable.Module(i);
        const ModuleEntry& a = afterTable.Module(i);
        // Every module must keep its start. The edited module alone may pass here with a new
        // nextOffset, which the next check then refuses with both values.
        if (samePlaces && (a.start != b.start || (i != edited && a.nextOffset != b.nextOffset)))
            return Fail(ErrorCode::DoesNotFit, "这样修改会移动" + ModuleLabelText(beforeTable, i, beforeTable.Module(i).start) + ",已拒绝");
        if (samePlaces && i == edited && a.nextOffset != b.nextOffset)
            return Fail(ErrorCode::DoesNotFit, "导入的模块段的下一模块偏移是 0x" + Hex8(static_cast<std::uint32_t>(a.nextOffset)) +
                                                   ",而" + ModuleLabelText(beforeTable, i, beforeTable.Module(i).start) + "的空间是 0x" +
                                                   Hex8(static_cast<std::uint32_t>(b.nextOffset)) +
                                                   ":导入会移动或丢失后面的模块,已拒绝");
        // The edited module's content may change, so only its place is checked.
        if (i == edited) continue;
        const auto old_bytes = CrcCoveredBytes(before, b.start, b.length);
        const auto new_bytes = CrcCoveredBytes(after, a.start, a.length);
        // A module counts as kept when its id and length are the same and so are its covered
        // bytes, or when CrcCoveredBytes fails on both sides.
        const bool same = a.id == b.id && a.length == b.length && old_bytes.has_value() == new_bytes.has_value() &&
                          (!old_bytes || std::equal(old_bytes->begin(), old_bytes->end(), new_bytes->begin()));
        if (!same) return Fail(ErrorCode::DoesNotFit, "这样修改会改动" + ModuleLabelText(beforeTable, i, beforeTable.Module(i).start) + "的数据,已拒绝");
    }
    return {};
}

Status CheckImportHeld(ByteView image, const ModuleTable& table, const ImportedData& imported) {
    int index = -1;
    // A linear search over all modules; if several share the start, the last of them is checked.
    for (int i = 0; i < table.count; ++i)
        if (table.Module(i).start == imported.start) index = i;
    const ByteView expected = imported.Bytes();
    if (index < 0) return Fail(ErrorCode::CorruptData, "导入的模块 (0x" + Hex8(static_cast<std::uint32_t>(imported.start)) + ") 不见了");
    const ModuleEntry& m = table.Module(index);
    std::vector<std::uint8_t> data;
    bool whole = true;
    // The first module is compared as raw image bytes from offset 0, header included. Other
    // modules go through ReadModuleData, which also reports whether the data came out whole.
    if (index == 0) {
        const auto from_start = SubRange(image, 0, static_cast<std::int64_t>(expected.size()));
        if (from_start) data.assign(from_start->begin(), from_start->end());
    } else if (auto held = ReadModuleData(table, index, image)) {
        data = std::move(held->bytes);
        whole = held->complete;
    }
    // Refused when the data is incomplete or shorter than the import. A packed module other than
    // the first must match the import's length exactly, while a plain one may hold more bytes
    // behind it.
    if (!whole || data.size() < expected.size() || (m.packed && index != 0 && data.size() != expected.size()))
        return Fail(ErrorCode::CorruptData, ModuleLabelText(table, index, table.Module(index).start) + "没有保存导入的数据");
    // The save writes the inner CRC into the data's last four bytes; those are not compared.
    // A first module's file brings its header, whose crc field the save writes too.
    std::int64_t skip_from = -1;
    if (const auto inner = InnerCrcPlaceOf(m.id, m.length); inner && !m.packed)
        skip_from = inner->storedOffset - (index == 0 ? 0 : kModuleHeaderSize);
    // Only the first module's comparison covers a header, so only it skips the header CRC field.
    const std::int64_t crc_field = index == 0 ? kHeaderCrcOffset : -1;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const auto at = static_cast<std::int64_t>(k);
        if (skip_from >= 0 && at >= skip_from && at < skip_from + 4) continue;
        if (crc_field >= 0 && at >= crc_field && at < crc_field + 4) continue;
        // The refusal names the index, within the import, of the first byte that differs.
        if (data[k] != expected[k])
            return Fail(ErrorCode::CorruptData, ModuleLabelText(table, index, table.Module(index).start) + "没有保存导入的数据 (第 " + std::to_string(k) + " 字节不同)");
    }
    return {};
}

Status CheckCrcs(ByteView image, const ModuleTable& table) {
    for (int i = 0; i < table.count; ++i) {
        const ModuleEntry& m = table.Module(i);
        const std::int64_t start = m.start;
        // A module's inner CRC is checked before its header CRC. The check is skipped when the
        // covered range or the stored value lies outside the image.
        if (const auto inner = InnerCrcPlaceOf(m.id, m.length)) {
            const auto covered = SubRange(image, start + inner->coveredOffset, inner->coveredLength);
            const auto stored = ReadBE32(image, start + inner->storedOffset);
            if (covered && stored && CalcCrc32(*covered) != *stored)
                return Fail(ErrorCode::CorruptData, ModuleLabelText(table, i, table.Module(i).start) + "的内部 CRC 不正确");
        }
        // The header CRC fails only when the module has no NCRC marker, crcBad is set and its
        // range lay inside the image.
        if (!m.HasNoCrc() && m.crcBad && !m.crcOutside)
            return Fail(ErrorCode::CorruptData, ModuleLabelText(table, i, table.Module(i).start) + "的 CRC 不正确");
    }
    return {};
}

}  // namespace zelmor
