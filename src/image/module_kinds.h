#pragma once
// The module kinds the system knows, in one table: how a kind is recognised (its id, or
// the first bytes of its name), which positions the module table records for it, how its
// CRCs are kept. The chain walk, the CRC fix-up and the checks read this table, and the
// module table derives every recorded position from it and the module that holds it.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "image/module_layout.h"

namespace zelmor {

inline constexpr ModuleId kPictureModuleId{0x02, 0xFD, 0x01, 0x00};
inline constexpr ModuleId kSettingsModuleId{0x10, 0xEF, 0x01, 0x00};
inline constexpr ModuleId kInnerCrcModuleId1{0x09, 0xF6, 0x01, 0x00};
inline constexpr ModuleId kInnerCrcModuleId2{0x09, 0xF6, 0x02, 0x00};

// Positions inside the settings module of the two picture settings bytes.
inline constexpr std::int64_t kSettingsModeOffset = 172;
inline constexpr std::int64_t kSettingsDwellOffset = 237;
inline constexpr std::int32_t kSettingsMinNextOffset = 1536;  // settings bytes only when nextOffset is above this

enum class CrcRule {
    Plain,     // the header CRC over `length` bytes from header offset 16
    InnerCrc,  // first the CRC of the data but its last four bytes, stored in those four; then the plain one
};

// The positions a module table records, each at a fixed offset from its module's first byte.
enum class TablePosition { Picture, MainCode, ModeByte, DwellByte };
inline constexpr std::size_t kTablePositionCount = 4;

struct RecordedPosition {
    TablePosition position;
    std::int64_t offsetInModule;
    std::int64_t bytes;  // bytes at the position that must lie inside the image for it to be recorded
};

struct ModuleKind {
    std::string_view name{};
    ModuleId id{};                // recognised by this id when namePrefix is empty
    std::string_view namePrefix{};  // else by the first bytes of the header's name
    CrcRule crc = CrcRule::Plain;
    std::array<RecordedPosition, 2> recorded{};
    int recordedCount = 0;
    // The positions are recorded only when the module's nextOffset is above this.
    std::optional<std::int32_t> recordedAboveNextOffset{};
};

inline constexpr std::array<ModuleKind, 5> kModuleKinds{{
    {.name = "picture",
     .id = kPictureModuleId,
     .recorded = {{{TablePosition::Picture, kModuleHeaderSize, 0}}},
     .recordedCount = 1},
    {.name = "settings",
     .id = kSettingsModuleId,
     .recorded = {{{TablePosition::ModeByte, kSettingsModeOffset, 1}, {TablePosition::DwellByte, kSettingsDwellOffset, 1}}},
     .recordedCount = 2,
     .recordedAboveNextOffset = kSettingsMinNextOffset},
    {.name = "inner CRC", .id = kInnerCrcModuleId1, .crc = CrcRule::InnerCrc},
    {.name = "inner CRC", .id = kInnerCrcModuleId2, .crc = CrcRule::InnerCrc},
    {.name = "main code",
     .namePrefix = "maincode",
     .recorded = {{{TablePosition::MainCode, kModuleHeaderSize, 0}}},
     .recordedCount = 1},
}};

// True when a module with this id and these name bytes is of `kind`.
[[nodiscard]] constexpr bool IsOfKind(const ModuleKind& kind, const ModuleId& id, std::span<const std::uint8_t> name) {
    if (kind.namePrefix.empty()) return id == kind.id;
    if (name.size() < kind.namePrefix.size()) return false;
    for (std::size_t k = 0; k < kind.namePrefix.size(); ++k)
        if (name[k] != static_cast<std::uint8_t>(kind.namePrefix[k])) return false;
    return true;
}

// The CRC rule of a module with this id: InnerCrc when a kind recognised by that id says so.
[[nodiscard]] constexpr CrcRule CrcRuleOf(const ModuleId& id) {
    for (const ModuleKind& kind : kModuleKinds)
        if (kind.namePrefix.empty() && kind.id == id && kind.crc == CrcRule::InnerCrc) return CrcRule::InnerCrc;
    return CrcRule::Plain;
}

[[nodiscard]] constexpr bool HasInnerCrc(const ModuleId& id) { return CrcRuleOf(id) == CrcRule::InnerCrc; }

// Where an inner CRC lives in a module: the bytes it covers and where it is stored,
// as offsets from the module's first byte.
inline constexpr std::int64_t kInnerCrcBytes = 4;

struct InnerCrcPlace {
    std::int64_t coveredOffset = 0;
    std::int64_t coveredLength = 0;
    std::int64_t storedOffset = 0;
};

// The inner CRC's place for a module with this id and header length; nothing when the
// module keeps no inner CRC (a plain kind, or a length that leaves no data past the header).
[[nodiscard]] constexpr std::optional<InnerCrcPlace> InnerCrcPlaceOf(const ModuleId& id, std::int64_t length) {
    if (!HasInnerCrc(id) || length <= kModuleHeaderSize) return std::nullopt;
    // The data runs from the header's end to header offset 16 + length; its last four bytes hold the CRC.
    const std::int64_t dataEnd = kHeaderNameOffset + length;
    return InnerCrcPlace{kModuleHeaderSize, dataEnd - kInnerCrcBytes - kModuleHeaderSize, dataEnd - kInnerCrcBytes};
}

// The offset from its module's first byte at which a kind records `position`.
[[nodiscard]] constexpr std::int64_t PositionOffset(TablePosition position) {
    for (const ModuleKind& kind : kModuleKinds)
        for (int k = 0; k < kind.recordedCount; ++k)
            if (kind.recorded[static_cast<std::size_t>(k)].position == position)
                return kind.recorded[static_cast<std::size_t>(k)].offsetInModule;
    return 0;
}

}  // namespace zelmor
