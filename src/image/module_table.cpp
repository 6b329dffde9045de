/*
 * Loads a firmware image, decodes module headers, and walks the module chain from offset 0 into a
 * ModuleTable. It also turns entries into text for messages, the grid and lookups by name or
 * index. WalkModuleChain clears the table, reads each header, checks its CRC, notes the packing
 * marker and calls RecordPositions to make the module the holder of its kinds' positions, then
 * follows nextOffset. Holder, Position, PictureRoom and MainCodeSize read from the holding module,
 * so they give results only after a walk.
 */
#include "image/module_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/cp936.h"
#include "common/file_io.h"
#include "image/crc32_mpeg2.h"

namespace zelmor {

bool HasBootloaderName(ByteView image) {
    static constexpr char kName[] = "bootloader";
    // When the ten bytes at offsets 16–25 are not all inside the image, `field` is empty and the
    // file counts as no image.
    const auto field = SubRange(image, kHeaderNameOffset, 10);
    return field && std::memcmp(field->data(), kName, 10) == 0;
}

Status CheckBootloaderName(ByteView image, const std::filesystem::path& path) {
    if (!HasBootloaderName(image)) return Fail(ErrorCode::NotAnImage, "不是固件文件: " + path.string());
    return {};
}

Result<FirmwareImage> LoadFirmwareImage(const std::filesystem::path& path) {
    auto bytes = ReadInputFile(path, kMaxImageBytes, kImageLimitName);
    if (!bytes) return unexpected(bytes.error());
    if (auto named = CheckBootloaderName(*bytes, path); !named) return unexpected(named.error());
    return FirmwareImage{std::move(*bytes), path};
}

std::optional<ModuleHeader> ReadModuleHeader(ByteView image, std::int64_t offset) {
    const auto header = SubRange(image, offset, kModuleHeaderSize);
    if (!header) return std::nullopt;
    ModuleHeader h;
    std::copy_n(header->begin(), 4, h.id.begin());
    // The 128-byte header is already known to fit, so the reads at 4, 8 and 12 cannot fail;
    // big-endian values of 0x80000000 or more become negative.
    h.length = static_cast<std::int32_t>(*ReadBE32(*header, kHeaderLengthOffset));
    h.nextOffset = static_cast<std::int32_t>(*ReadBE32(*header, kHeaderNextOffset));
    h.crc = *ReadBE32(*header, kHeaderCrcOffset);
    // The arrays are value-initialised, so the bytes past 15 name and 10 date bytes stay zero.
    std::copy_n(header->begin() + kHeaderNameOffset, kNameBytes, h.name.begin());
    std::copy_n(header->begin() + kHeaderDateOffset, kDateBytes, h.date.begin());
    return h;
}

namespace {

// Makes module i the holder of the positions of every kind it is of, as the kinds table lists them.
void RecordPositions(std::int64_t imageLength, const ModuleEntry& m, int i, ModuleTable& table) {
    const std::int64_t offset = m.start;
    for (const ModuleKind& kind : kModuleKinds) {
        if (!IsOfKind(kind, m.id, m.name) || kind.recordedCount == 0) continue;
        // For settings, a nextOffset of exactly 1536 records nothing; 1537 records both bytes.
        if (kind.recordedAboveNextOffset && m.nextOffset <= *kind.recordedAboveNextOffset) continue;
        const auto recorded = std::span(kind.recorded).first(static_cast<std::size_t>(kind.recordedCount));
        // Positions whose bytes are read count only when those bytes lie inside the image.
        const bool inside = std::all_of(recorded.begin(), recorded.end(), [&](const RecordedPosition& r) {
            return r.bytes == 0 || RangeFits(imageLength, offset + r.offsetInModule, r.bytes);
        });
        if (!inside) continue;
        // Called in walk order, so a later module of the same kind replaces an earlier holder.
        for (const RecordedPosition& r : recorded) table.holders[static_cast<std::size_t>(r.position)] = i;
    }
}

}  // namespace

bool WalkModuleChain(ByteView image, ModuleTable& table) { return WalkModuleChain(image, table, {}); }

bool WalkModuleChain(ByteView image, ModuleTable& table, const std::vector<KnownCrc>& known) {
    // Resets count, holders and damage so nothing from an earlier walk survives.
    table = ModuleTable{};
    // A known CRC is used only when both start and covered length match; otherwise the covered
    // bytes are hashed.
    const auto crc_of = [&](std::int64_t start, ByteView covered) {
        for (const KnownCrc& k : known)
            if (k.start == start && k.length == static_cast<std::int64_t>(covered.size())) return k.crc;
        return CalcCrc32(covered);
    };
    const std::int64_t image_length = static_cast<std::int64_t>(image.size());
    std::int64_t offset = 0;
    // Keeps only the first damage. It reads `offset` when called, so it must run before `offset`
    // advances.
    const auto damaged = [&](ChainDamage why, int i) {
        if (table.damage != ChainDamage::None) return;
        table.damage = why;
        table.damagedModule = i;
        table.damagedStart = static_cast<std::int32_t>(offset);
    };
    for (int i = 0;; ++i) {
        const auto header = ReadModuleHeader(image, offset);
        // Module i is not listed, so count stays i.
        if (!header) {
            damaged(ChainDamage::HeaderOutside, i);
            break;
        }
        ModuleEntry& m = table.Module(i);
        // Counted before the length check, so a module whose length runs outside is still listed.
        table.count += 1;
        m.id = header->id;
        m.storedCrc = header->crc;
        m.length = header->length;
        m.nextOffset = header->nextOffset;
        const auto covered = CrcCoveredBytes(image, offset, m.length);
        // Unlike the other damages, this one does not stop the walk.
        if (!covered) damaged(ChainDamage::LengthOutside, i);
        // An NCRC module keeps crcBad and crcOutside false.
        if (!m.HasNoCrc()) {
            m.crcOutside = !covered.has_value();
            // When crcOutside is set, the comparison is skipped, so `*covered` is read only when
            // present.
            m.crcBad = m.crcOutside || crc_of(offset, *covered) != m.storedCrc;
        }
        m.date = header->date;
        m.start = static_cast<std::int32_t>(offset);
        const auto marker = SubRange(image, offset + kModuleHeaderSize, 4);
        m.packed = marker && std::equal(marker->begin(), marker->end(), kPackingMarker.begin());
        m.name = header->name;
        // Must follow the assignments of start, id, name and nextOffset, which RecordPositions
        // reads.
        RecordPositions(image_length, m, i, table);

        // A zero nextOffset ends a whole chain with no damage.
        if (m.nextOffset == 0) break;
        // A nextOffset below 128, including a negative one, would land inside this header; for
        // example, 64 at offset 0x1000 records NextOffsetOutside.
        if (m.nextOffset < kModuleHeaderSize || offset + m.nextOffset > image_length) {
            damaged(ChainDamage::NextOffsetOutside, i);
            break;
        }
        offset += m.nextOffset;
        // Stops after 19 listed modules.
        if (i + 1 >= kMaxModules) break;
        // With a 1000-byte image, a next start of 900 or more ends the walk without damage.
        if (offset < 0 || offset >= image_length - kWalkEndMargin) break;
    }
    return true;
}

ModuleRange ModuleRoom(const ModuleEntry& m, std::int64_t imageSize) {
    const std::int64_t start = m.start;
    // For example, start 0x1000, nextOffset 0x200 and size 0x1100 give end min(0x1200, 0x1100) =
    // 0x1100.
    const std::int64_t end = m.nextOffset > 0 ? std::min<std::int64_t>(start + m.nextOffset, imageSize) : imageSize;
    // max makes a start past imageSize give an empty room instead of a negative one.
    return {start, std::max(start, end)};
}

ModuleRange ModuleDataRange(const ModuleEntry& m) {
    // Ends at start + 16 + length; a length of 112 gives an empty range, and a smaller one gives a
    // negative range.
    return {std::int64_t{m.start} + kModuleHeaderSize, CrcCoveredRange(m.start, m.length).last};
}

std::optional<ByteView> ModuleDataBytes(ByteView image, const ModuleEntry& m) {
    const ModuleRange data = ModuleDataRange(m);
    return SubRange(image, data.first, data.Length());
}

int ModuleTable::Holder(TablePosition position) const {
    const int i = holders[static_cast<std::size_t>(position)];
    // -1, or an index outside the listed modules, reads as no holder.
    return HasModule(i) ? i : -1;
}

std::optional<std::int32_t> ModuleTable::Position(TablePosition position) const {
    const int i = Holder(position);
    if (i < 0) return std::nullopt;
    // A picture module at 0x20000 gives 0x20000 + 128 = 0x20080.
    return static_cast<std::int32_t>(std::int64_t{Module(i).start} + PositionOffset(position));
}

std::int32_t ModuleTable::PictureRoom() const {
    const int i = Holder(TablePosition::Picture);
    if (i < 0) return 0;
    // For example, a nextOffset of 0x8000 leaves 0x7F80 bytes.
    return static_cast<std::int32_t>(std::int64_t{Module(i).nextOffset} - kModuleHeaderSize);
}

std::int32_t ModuleTable::MainCodeSize() const {
    const int i = Holder(TablePosition::MainCode);
    if (i < 0) return 0;
    // A length of 0x1070 gives 0x1000, because length counts 112 header bytes.
    return static_cast<std::int32_t>(std::int64_t{Module(i).length} - kLengthHeaderPart);
}

std::string ModuleLabelText(const ModuleTable& table, int i, std::optional<std::int64_t> at) {
    std::string label = "模块 " + std::to_string(i);
    if (table.HasModule(i)) label += " \"" + ModuleNameText(table.Module(i)) + "\"";
    // Only the low 32 bits of `at` are shown.
    if (at) label += " (0x" + Hex8(static_cast<std::uint32_t>(*at)) + ")";
    return label;
}

std::string ChainDamageText(const ModuleTable& table) {
    if (table.damage == ChainDamage::None) return {};
    const std::string name = ModuleLabelText(table, table.damagedModule, table.damagedStart);
    switch (table.damage) {
        case ChainDamage::HeaderOutside: return name + ": 模块头超出文件末尾,模块链已损坏";
        case ChainDamage::LengthOutside: return name + ": 长度字段超出文件末尾,模块链已损坏";
        case ChainDamage::NextOffsetOutside: return name + ": 下一模块偏移超出文件范围,模块链已损坏";
        case ChainDamage::None: break;
    }
    return {};
}

std::string ModuleNameText(const ModuleEntry& m) {
    // Only the first 15 bytes are searched; without a zero, all 15 are decoded.
    const auto end = std::find(m.name.begin(), m.name.begin() + kNameBytes, std::uint8_t{0});
    return Cp936ToUtf8(ByteView(m.name.data(), static_cast<std::size_t>(end - m.name.begin())));
}

std::string ModuleDateText(const ModuleEntry& m) {
    const auto end = std::find(m.date.begin(), m.date.begin() + kDateBytes, std::uint8_t{0});
    return Cp936ToUtf8(ByteView(m.date.data(), static_cast<std::size_t>(end - m.date.begin())));
}

std::string CrcVerdictText(const ModuleEntry& m) {
    // NCRC is checked before crcBad.
    if (m.HasNoCrc()) return "NCRC";
    return m.crcBad ? "CRC:错误!" : "CRC:正确!";
}

std::string Hex8(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

std::string IdHex(const ModuleId& id) {
    // The bytes are joined big-endian, so the bytes 02 FD 01 00 print as 02FD0100.
    return Hex8((std::uint32_t{id[0]} << 24) | (std::uint32_t{id[1]} << 16) | (std::uint32_t{id[2]} << 8) | id[3]);
}

std::array<std::string, 8> ModuleGridRow(const ModuleEntry& m) {
    return {ModuleNameText(m),
            Hex8(static_cast<std::uint32_t>(m.start)),
            Hex8(static_cast<std::uint32_t>(m.nextOffset)),
            Hex8(static_cast<std::uint32_t>(m.length)),
            Hex8(m.storedCrc),
            CrcVerdictText(m),
            ModuleDateText(m),
            m.packed ? "LZMA" : ""};
}

Result<int> FindModule(const ModuleTable& table, const std::string& nameOrIndex) {
    // Any all-digit string is taken as an index, never as a name; more than three digits gives
    // NotFound without calling stoi.
    if (!nameOrIndex.empty() && std::all_of(nameOrIndex.begin(), nameOrIndex.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        if (nameOrIndex.size() <= 3) {
            const int index = std::stoi(nameOrIndex);
            if (table.HasModule(index)) return index;
        }
        return Fail(ErrorCode::NotFound, "no module with index " + nameOrIndex);
    }
    int found = -1;
    for (int i = 0; i < table.count; ++i) {
        if (ModuleNameText(table.Module(i)) != nameOrIndex) continue;
        // A name shared by two modules is an error, not a choice between them.
        if (found >= 0) return Fail(ErrorCode::InvalidArgument, "more than one module is named " + nameOrIndex);
        found = i;
    }
    if (found < 0) return Fail(ErrorCode::NotFound, "no module named " + nameOrIndex);
    return found;
}

}  // namespace zelmor
