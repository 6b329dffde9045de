#pragma once
// The firmware image in memory, its module headers and the table that the chain walk fills.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"
#include "image/module_kinds.h"
#include "image/module_layout.h"

namespace zelmor {

// The walk reads at most this many modules, and stops before a module that starts
// within this many bytes of the image's end.
inline constexpr int kMaxModules = 19;
inline constexpr std::int64_t kWalkEndMargin = 100;

inline constexpr std::uint32_t kNoCrcMarker = 0x4E435243;  // "NCRC"
inline constexpr std::array<std::uint8_t, 4> kPackingMarker{0x6C, 0x00, 0x00, 0x80};

// The whole image file in one buffer that never changes size.
struct FirmwareImage {
    std::vector<std::uint8_t> bytes;
    std::filesystem::path path;

    [[nodiscard]] std::int32_t length() const { return static_cast<std::int32_t>(bytes.size()); }
};

// True when the ten bytes at offset 16 read "bootloader".
[[nodiscard]] bool HasBootloaderName(ByteView image);

// NotAnImage, naming `path`, when "bootloader" is not at offset 16.
[[nodiscard]] Status CheckBootloaderName(ByteView image, const std::filesystem::path& path);

// Reads a file whole; NotAnImage when "bootloader" is not at offset 16.
[[nodiscard]] Result<FirmwareImage> LoadFirmwareImage(const std::filesystem::path& path);

// The 128 bytes that open a module, decoded.
struct ModuleHeader {
    ModuleId id{};
    std::int32_t length = 0;
    std::int32_t nextOffset = 0;
    std::uint32_t crc = 0;
    std::array<std::uint8_t, 16> name{};  // 15 bytes and a terminating zero
    std::array<std::uint8_t, 12> date{};  // 10 bytes and zeros
};

// Nothing when the header's 128 bytes are not all inside the image.
[[nodiscard]] std::optional<ModuleHeader> ReadModuleHeader(ByteView image, std::int64_t offset);

struct ModuleEntry {
    ModuleId id{};
    std::int32_t length = 0;
    std::uint32_t storedCrc = 0;
    std::int32_t nextOffset = 0;
    std::int32_t start = 0;
    std::array<std::uint8_t, 16> name{};
    std::array<std::uint8_t, 12> date{};
    bool crcBad = false;
    bool packed = false;
    // The CRC range runs past the image's end: nothing was read there and the CRC counts as bad.
    bool crcOutside = false;

    [[nodiscard]] bool HasNoCrc() const { return storedCrc == kNoCrcMarker; }
};

// A stretch of the image as byte offsets [first, last); `last` lies below `first` when a
// damaged length field makes the stretch negative.
struct ModuleRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
    [[nodiscard]] std::int64_t Length() const { return last - first; }
};

// The module's room: from its first byte to the next module's (start + nextOffset), or to
// the image's end for the last module of a chain (nextOffset 0 or below); cut at the
// image's end, and empty for a module that starts there or beyond.
[[nodiscard]] ModuleRange ModuleRoom(const ModuleEntry& m, std::int64_t imageSize);
// The bytes a module's header CRC covers, as its header states them: `length` bytes from
// its name field (the module's first byte + 16). Every CRC of a module header is over these.
[[nodiscard]] constexpr ModuleRange CrcCoveredRange(std::int64_t start, std::int64_t length) {
    return {start + kHeaderNameOffset, start + kHeaderNameOffset + length};
}
// Those bytes of `image`, or nothing when they do not lie inside it whole.
[[nodiscard]] inline std::optional<ByteView> CrcCoveredBytes(ByteView image, std::int64_t start, std::int64_t length) {
    const ModuleRange range = CrcCoveredRange(start, length);
    return SubRange(image, range.first, range.Length());
}
// The module's data as its header states it: the length - 112 bytes behind the header.
[[nodiscard]] ModuleRange ModuleDataRange(const ModuleEntry& m);
// Those bytes, or nothing when they do not lie inside the image whole.
[[nodiscard]] std::optional<ByteView> ModuleDataBytes(ByteView image, const ModuleEntry& m);

// Why a chain walk stopped before the end of the image: a module's header, its length
// or its next offset runs outside the image (or the next offset points into its own header).
enum class ChainDamage { None, HeaderOutside, LengthOutside, NextOffsetOutside };

// The modules the walk listed and, per position the kinds table records, which of them
// holds it. The positions and the sizes that go with them are read from the holding
// module, so they follow it wherever it moves.
struct ModuleTable {
    std::int32_t count = 0;
    std::array<ModuleEntry, kMaxModules + 1> modules{};
    // Indexed by TablePosition: the index of the module that holds the position, -1 for none.
    std::array<std::int32_t, kTablePositionCount> holders{-1, -1, -1, -1};
    ChainDamage damage = ChainDamage::None;
    std::int32_t damagedModule = -1;  // index of the module whose field runs outside
    std::int32_t damagedStart = -1;   // offset of that module's first byte

    [[nodiscard]] bool HasModule(int i) const { return i >= 0 && i < count; }
    // Module `i` of the list; `i` must be one HasModule accepts.
    [[nodiscard]] const ModuleEntry& Module(int i) const { return modules[static_cast<std::size_t>(i)]; }
    [[nodiscard]] ModuleEntry& Module(int i) { return modules[static_cast<std::size_t>(i)]; }

    // The listed module that holds `position`, or -1.
    [[nodiscard]] int Holder(TablePosition position) const;
    // Its first byte plus the position's offset in its kind; nothing when none holds it.
    [[nodiscard]] std::optional<std::int32_t> Position(TablePosition position) const;

    [[nodiscard]] std::optional<std::int32_t> MainCode() const { return Position(TablePosition::MainCode); }
    [[nodiscard]] std::optional<std::int32_t> Picture() const { return Position(TablePosition::Picture); }
    [[nodiscard]] std::optional<std::int32_t> ModeByte() const { return Position(TablePosition::ModeByte); }
    [[nodiscard]] std::optional<std::int32_t> DwellByte() const { return Position(TablePosition::DwellByte); }
    [[nodiscard]] int PictureIndex() const { return Holder(TablePosition::Picture); }
    // The picture module's nextOffset - 128; 0 without a picture module.
    [[nodiscard]] std::int32_t PictureRoom() const;
    // The main code module's length - 112; 0 without a main code module.
    [[nodiscard]] std::int32_t MainCodeSize() const;
};

// Walks the chain from offset 0 and fills `table` (cleared first). Never fails: a module
// whose 128-byte header does not fit in the image ends the walk; one whose CRC range
// runs past the end is listed with its CRC marked bad; the walk stops before a module
// that starts within the last 100 bytes, after 19 modules, or at a zero nextOffset.
// A header, length or next offset that runs outside the image (a next offset below 128
// but for 0 included) is recorded in `damage`; the other stops are a whole chain.
bool WalkModuleChain(ByteView image, ModuleTable& table);

// A header CRC computed before the walk: the CRC of the `length` bytes from start + 16.
struct KnownCrc {
    std::int64_t start = 0;
    std::int64_t length = 0;
    std::uint32_t crc = 0;
};
// The walk, taking a module's CRC from `known` when one matches its start and length.
bool WalkModuleChain(ByteView image, ModuleTable& table, const std::vector<KnownCrc>& known);

// The chain's damage as a message naming the module and what is wrong; empty when whole.
[[nodiscard]] std::string ChainDamageText(const ModuleTable& table);

// A module as messages name it: "模块 3 \"name\"" (the name only when the table lists the
// module), then " (0x0001A000)" when `at` gives its offset.
[[nodiscard]] std::string ModuleLabelText(const ModuleTable& table, int i, std::optional<std::int64_t> at = std::nullopt);

// Texts the grid and the command line show.
[[nodiscard]] std::string ModuleNameText(const ModuleEntry& m);  // name decoded from code page 936
[[nodiscard]] std::string ModuleDateText(const ModuleEntry& m);  // up to its first zero byte
[[nodiscard]] std::string CrcVerdictText(const ModuleEntry& m);  // "CRC:正确!", "CRC:错误!" or "NCRC"
[[nodiscard]] std::string Hex8(std::uint32_t value);             // eight upper-case hex digits
[[nodiscard]] std::string IdHex(const ModuleId& id);             // the 4 id bytes in file order

// The module grid's eight column titles and the cells of one module's row, as the
// window's grid and `zelmor info` show them.
inline constexpr std::array<const char*, 8> kModuleGridTitles{"模块名", "起始地址", "预置长度", "有效长度",
                                                              "校验",   "校验备注", "日期",     "格式"};
[[nodiscard]] std::array<std::string, 8> ModuleGridRow(const ModuleEntry& m);

// Index of the module named `nameOrIndex`: a decimal index (0 = boot loader) or a name
// that names exactly one module.
[[nodiscard]] Result<int> FindModule(const ModuleTable& table, const std::string& nameOrIndex);

}  // namespace zelmor
