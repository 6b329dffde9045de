/*
 * Takes a module's data, segment or export file out of the image buffer, writes imported files
 * back into a module's room, and performs the verified save. Reads go through ReadModuleData,
 * which unpacks packed modules. An import is first bounded from the file's size by ImportFileLimit
 * and then checked against the room again as its bytes are written. SaveImage walks the buffer
 * again, refuses damage, recomputes CRCs with FixModuleCrcs, and checks the written bytes in a
 * callback before the atomic write completes; only then does it walk the result into the caller's
 * table.
 */
#include "image/module_io.h"

#include <algorithm>

#include "common/file_io.h"
#include "common/file_name.h"
#include "image/image_check.h"
#include "image/lzma_packing.h"
#include "image/module_crc.h"

namespace zelmor {
namespace {

// Null for an index the table does not list; each public function below turns that into NoModule,
// except ModuleFilePath, which falls back to an empty name for SafeFileName.
const ModuleEntry* Entry(const ModuleTable& table, int i) {
    return table.HasModule(i) ? &table.Module(i) : nullptr;
}

Error NoModule() { return Error{ErrorCode::InvalidArgument, "请先选择一个模块"}; }

constexpr char kDoesNotFitMessage[] = "文件超出模块空间,无法导入";
constexpr char kSegmentDoesNotFitMessage[] = "文件超出模块段空间,无法导入";
constexpr char kLargerThanImageMessage[] = "文件比固件还大,无法导入";

std::string UnpackedLimitMessage() {
    return "文件太大: 压缩模块解压后最多 " + std::to_string(kMaxUnpackedBytes) + " 字节";
}

// The room runs from the module's first header byte to where ModuleRoom ends it, so it includes
// the header.
std::int64_t SegmentRoom(const ModuleEntry& m, std::int64_t imageSize) { return ModuleRoom(m, imageSize).Length(); }

// Taking the read's Result lets both exports pass it straight in: a failed read returns before a
// path is built or anything is written.
Result<std::filesystem::path> WriteModuleFile(const ModuleTable& table, int i, const std::filesystem::path& folder,
                                              Result<std::vector<std::uint8_t>> bytes, const WriteOptions& options) {
    if (!bytes) return unexpected(bytes.error());
    const std::filesystem::path path = ModuleFilePath(table, i, folder);
    if (auto written = WriteFileAtomic(path, *bytes, options); !written) return unexpected(written.error());
    return path;
}

}  // namespace

// Only the bytes are kept, so a packed stream that broke off yields its partial bytes without
// saying so; ExportedModuleData keeps that problem.
Result<std::vector<std::uint8_t>> ModuleData(const ModuleTable& table, int i, ByteView image) {
    auto data = ReadModuleData(table, i, image);
    if (!data) return unexpected(data.error());
    return std::move(data->bytes);
}

Result<UnpackedData> ReadModuleData(const ModuleTable& table, int i, ByteView image) {
    const ModuleEntry* m = Entry(table, i);
    if (!m) return unexpected(NoModule());
    // Module 0 is reachable only through the segment functions.
    if (i == 0) return Fail(ErrorCode::InvalidArgument, "请使用按段导出!");
    const auto data = ModuleDataBytes(image, *m);
    if (!data) return Fail(ErrorCode::OutOfRange, "模块数据超出文件范围");
    // For a plain module the bytes asked for are the bytes present, and the defaults mark it
    // complete with code 0.
    if (!m->packed) return UnpackedData{std::vector<std::uint8_t>(data->begin(), data->end()), data->size()};
    // The size asked of the decoder comes from the packed header itself, not from the module's
    // length field.
    const auto size = PackedUnpackedSize(*data);
    if (!size) return Fail(ErrorCode::CorruptData, "压缩数据不完整");
    return UnpackModuleData(*data, *size);
}

Result<std::vector<std::uint8_t>> ModuleSegment(const ModuleTable& table, int i, ByteView image) {
    const ModuleEntry* m = Entry(table, i);
    if (!m) return unexpected(NoModule());
    // A nextOffset of 0 gives an empty segment, not an error.
    const auto segment = SubRange(image, m->start, m->nextOffset);
    if (!segment) return Fail(ErrorCode::OutOfRange, "模块段超出文件范围");
    return std::vector<std::uint8_t>(segment->begin(), segment->end());
}

std::filesystem::path ModuleFilePath(const ModuleTable& table, int i, const std::filesystem::path& folder) {
    const ModuleEntry* m = Entry(table, i);
    return folder / SafeFileName(m ? ModuleNameText(*m) : std::string());
}

Result<ModuleExport> ExportedModuleData(const ModuleTable& table, int i, ByteView image, bool segment) {
    if (segment) {
        auto bytes = ModuleSegment(table, i, image);
        if (!bytes) return unexpected(bytes.error());
        return ModuleExport{std::move(*bytes), {}};
    }
    auto data = ReadModuleData(table, i, image);
    if (!data) return unexpected(data.error());
    // The problem text is derived from the unpack result before its bytes are moved out.
    std::string problem = PackedStreamProblem(table, i, data);
    return ModuleExport{std::move(data->bytes), std::move(problem)};
}

Result<std::filesystem::path> ExportModule(const ModuleTable& table, int i, ByteView image,
                                           const std::filesystem::path& folder, const WriteOptions& options) {
    return WriteModuleFile(table, i, folder, ModuleData(table, i, image), options);
}

Result<std::filesystem::path> ExportSegment(const ModuleTable& table, int i, ByteView image,
                                            const std::filesystem::path& folder, const WriteOptions& options) {
    return WriteModuleFile(table, i, folder, ModuleSegment(table, i, image), options);
}

// For a plain module the limit is the room minus the header, never below zero. For a packed module
// the file may be larger than the room, because whether its packed form fits is known only when
// ImportModule packs it.
ImportLimit ImportFileLimit(const ModuleTable& table, int i, std::int64_t imageSize, bool segment) {
    const ModuleEntry* m = Entry(table, i);
    if (!m) return {};
    if (segment) return {SegmentRoom(*m, imageSize), kSegmentDoesNotFitMessage};
    if (i == 0) return {imageSize, kLargerThanImageMessage};
    if (m->packed) return {kMaxUnpackedBytes, UnpackedLimitMessage()};
    return {std::max<std::int64_t>(0, SegmentRoom(*m, imageSize) - kModuleHeaderSize), kDoesNotFitMessage};
}

Status CheckImportFileSize(const ModuleTable& table, int i, std::int64_t imageSize, bool segment, std::uint64_t size) {
    const ModuleEntry* m = Entry(table, i);
    if (!m) return unexpected(NoModule());
    const ImportLimit limit = ImportFileLimit(table, i, imageSize, segment);
    if (size > static_cast<std::uint64_t>(limit.bytes)) {
        // This repeats the case test in ImportFileLimit so that only the unpacked-size limit
        // reports TooLarge.
        const bool unpacked_limit = !segment && i != 0 && m->packed;
        return Fail(unpacked_limit ? ErrorCode::TooLarge : ErrorCode::DoesNotFit, limit.message);
    }
    return {};
}

Result<std::vector<std::uint8_t>> ReadImportFile(const std::filesystem::path& path, const ModuleTable& table, int i,
                                                 std::int64_t imageSize, bool segment) {
    if (!Entry(table, i)) return unexpected(NoModule());
    // The size is checked before reading, and ReadInputFile is given the same limit, so a file
    // that grows after the check is still refused.
    const auto size = InputFileSize(path);
    if (!size) return unexpected(size.error());
    if (auto fits = CheckImportFileSize(table, i, imageSize, segment, *size); !fits) return unexpected(fits.error());
    return ReadInputFile(path, static_cast<std::uint64_t>(ImportFileLimit(table, i, imageSize, segment).bytes), "导入文件");
}

Status ImportModule(const ModuleTable& table, ByteView file, int i, MutableByteView image, ShorterData shorter) {
    const ModuleEntry* m = Entry(table, i);
    if (!m) return unexpected(NoModule());
    const std::int64_t image_size = static_cast<std::int64_t>(image.size());
    const std::int64_t n = static_cast<std::int64_t>(file.size());
    // The file overwrites the image from offset 0; no header, length or CRC is touched here.
    if (i == 0) {
        if (n > image_size) return Fail(ErrorCode::DoesNotFit, kLargerThanImageMessage);
        std::copy(file.begin(), file.end(), image.begin());
        return {};
    }
    const std::int64_t data_start = std::int64_t{m->start} + kModuleHeaderSize;
    // A room below zero means the module's header already passes the image's end.
    const std::int64_t room = SegmentRoom(*m, image_size) - kModuleHeaderSize;
    if (room < 0) return Fail(ErrorCode::OutOfRange, "模块超出文件范围");
    if (m->packed) {
        if (n > std::int64_t{kMaxUnpackedBytes}) return Fail(ErrorCode::TooLarge, UnpackedLimitMessage());
        // The packed form may take the module's whole room in the chain (up to the next
        // module), whatever the file's own size; an inner-CRC module keeps four bytes
        // behind the stream for its inner CRC, so the CRC never overwrites the stream.
        const std::int64_t crc_room = HasInnerCrc(m->id) ? 4 : 0;
        if (room - crc_room <= 0) return Fail(ErrorCode::DoesNotFit, "模块没有空间,无法导入");
        // A DoesNotFit from packing is reworded below with the room it had, so the user sees the
        // number.
        auto packed = PackModuleData(file, static_cast<std::size_t>(room - crc_room));
        if (!packed) {
            if (packed.error().code == ErrorCode::DoesNotFit)
                return Fail(ErrorCode::DoesNotFit, "压缩后的数据超出模块空间 (" + std::to_string(room - crc_room) +
                                                       " 字节),无法导入");
            return unexpected(packed.error());
        }
        // `used` counts the inner-CRC bytes, so the length written below covers where
        // FixModuleCrcs stores that CRC.
        const std::int64_t used = static_cast<std::int64_t>(packed->size()) + crc_room;
        // The old data region is filled up to the old length, within the room.
        const std::int64_t old_data = std::clamp<std::int64_t>(std::int64_t{m->length} - kLengthHeaderPart, 0, room);
        auto region = *SubRange(image, data_start, std::max<std::int64_t>(old_data, used));
        std::fill(region.begin(), region.end(), std::uint8_t{0xFF});
        std::copy(packed->begin(), packed->end(), region.begin());
        (void)WriteBE32(image, m->start + kHeaderLengthOffset, static_cast<std::uint32_t>(used + kLengthHeaderPart));
        return {};
    }
    // A plain import copies the file as is; bytes past it in the room stay unchanged.
    if (n > room) return Fail(ErrorCode::DoesNotFit, kDoesNotFitMessage);
    std::copy(file.begin(), file.end(), image.begin() + data_start);
    // A longer file extends the module: its length must cover the new data so the CRC does.
    const auto current = ReadBE32(image, m->start + kHeaderLengthOffset);
    // With 4000 data bytes, a 5000-byte file always sets the length to 5000 plus the header part,
    // while a 3000-byte file changes it only with SetsLength.
    if (current && (n + kLengthHeaderPart > static_cast<std::int32_t>(*current) || shorter == ShorterData::SetsLength))
        (void)WriteBE32(image, m->start + kHeaderLengthOffset, static_cast<std::uint32_t>(n + kLengthHeaderPart));
    return {};
}

Status ImportSegment(const ModuleTable& table, ByteView file, int i, MutableByteView image) {
    const ModuleEntry* m = Entry(table, i);
    if (!m) return unexpected(NoModule());
    // The whole segment room is allowed, because the file brings its own header, which the copy
    // writes over the old one.
    if (static_cast<std::int64_t>(file.size()) > SegmentRoom(*m, static_cast<std::int64_t>(image.size())))
        return Fail(ErrorCode::DoesNotFit, kSegmentDoesNotFitMessage);
    std::copy(file.begin(), file.end(), image.begin() + m->start);
    return {};
}

Result<SaveReport> SaveImage(ModuleTable& table, MutableByteView image, const std::optional<std::filesystem::path>& path,
                             const SaveOptions& options) {
    // The bytes are the truth: the table is read again from them before anything is fixed.
    ModuleTable before;
    // The caller's table may be stale after edits, so every check below works on this fresh walk.
    WalkModuleChain(image, before);
    SaveReport report;
    report.damage = FindDamage(image, before, true);
    if (!report.damage.empty() && !options.allowDamaged)
        return Fail(ErrorCode::CorruptData, DamagedImageRefusal(report.damage));
    // A CRC whose range runs past the image's end is chain damage, named in the report above:
    // refused there, or left as it is when damaged images may be saved.
    if (const int skipped = FixModuleCrcs(before, image); skipped > 0 && !options.allowDamaged)
        return Fail(ErrorCode::CorruptData, "固件已损坏,未保存: " + std::to_string(skipped) + " 个校验和的范围超出文件末尾");
    // `expected` views the buffer after the CRCs are fixed; the read-back must equal exactly these
    // bytes.
    const ByteView expected(image);
    const auto verify = [&](ByteView written) -> Status {
        if (written.size() != expected.size() || !std::equal(written.begin(), written.end(), expected.begin()))
            return Fail(ErrorCode::Io, "读回的文件与内存中的固件不同");
        ModuleTable walked;
        WalkModuleChain(written, walked);
        // With allowDamaged a damaged chain passes this test, but CheckChainNoWorse still requires
        // it to reach no less far than `before`.
        if (!options.allowDamaged && walked.damage != ChainDamage::None) return Fail(ErrorCode::CorruptData, ChainDamageText(walked));
        if (auto no_worse = CheckChainNoWorse(before, walked); !no_worse) return no_worse;
        if (auto crcs = CheckCrcs(written, walked); !crcs) return crcs;
        // Each import recorded since the open must still be found in the written bytes.
        for (const ImportedData& imported : options.imports)
            if (auto held = CheckImportHeld(written, walked, imported); !held) return held;
        return {};
    };
    if (path) {
        // The verify callback travels in WriteOptions, so the writer runs it on the read-back file
        // before the rename.
        if (auto written = WriteFileAtomic(*path, image, WriteOptions{options.inputs, verify}); !written)
            return unexpected(written.error());
    } else {
        // A save to memory copies the buffer into the report and runs the same checks on that
        // copy.
        report.bytes.assign(image.begin(), image.end());
        if (auto checked = verify(report.bytes); !checked) return unexpected(checked.error());
    }
    // The caller's table is replaced only after every check passed; each earlier return leaves it
    // as it was.
    WalkModuleChain(image, table);
    return report;
}

}  // namespace zelmor
