#pragma once
// Two images compared module by module. Modules are matched by name: the k-th module of a
// name in A with the k-th module of that name in B. A packed module is compared unpacked
// (one that does not unpack is compared as stored bytes); header fields other than the
// CRCs are compared by name; the settings bytes are set side by side. The font library and
// the boot picture have their own comparisons (font/font_diff.h, picture/picture_diff.h).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"
#include "image/lzma_packing.h"
#include "image/module_table.h"

namespace zelmor {

// The largest unpacked size the comparison allocates for one packed module; a module that
// declares more is compared as stored bytes. Two such buffers live at a time.
inline constexpr std::uint32_t kDiffMaxUnpackedBytes = kMaxUnpackedBytes;

enum class ModuleDiffStatus {
    Same,     // fields and data the same, CRCs included
    Crc,      // fields and data the same, only a CRC differs (the header CRC or the inner one)
    Changed,  // data or a field differs
    Added,    // only in B
    Removed,  // only in A
};

struct ModuleDiff {
    std::string name;  // the module's name as text
    std::optional<int> a, b;  // index in A and in B
    ModuleDiffStatus status = ModuleDiffStatus::Same;
    // Header fields that differ, CRCs aside, in header order: "id", "length", "nextOffset",
    // "name", "date", "reserved" (any other header byte), then "start" (the module's offset).
    std::vector<std::string> fields;
    // Differing bytes of the (unpacked) data over the common length, plus the difference in length.
    std::int64_t dataBytesChanged = 0;
    // Offset in the (unpacked) data of the first difference; the shorter length when only the
    // lengths differ; nothing when the data are the same.
    std::optional<std::int64_t> firstChange;
    // False when a packed module did not unpack (or declared more than kDiffMaxUnpackedBytes)
    // and both sides were compared as stored bytes.
    bool unpacked = true;
};

// The two settings bytes of both images.
struct SettingsDiff {
    int modeA = 0, modeB = 0;
    int dwellA = 0, dwellB = 0;
    [[nodiscard]] bool Same() const { return modeA == modeB && dwellA == dwellB; }
};

// Bytes that lie in neither image's module headers and data (free room, the image's tail),
// compared at the same file offsets; the difference in file length counts as changed bytes.
struct OutsideDiff {
    std::int64_t bytesChanged = 0;
    std::optional<std::int64_t> firstChange;  // file offset
};

struct ImageDiff {
    std::vector<ModuleDiff> modules;       // A's modules in A's order, then those only in B
    std::optional<SettingsDiff> settings;  // nothing when either image has no settings module
    OutsideDiff outside;
    [[nodiscard]] bool Same() const;
};

// Compares two walked images. Reads only inside both buffers; allocates at most two
// unpacked modules of kDiffMaxUnpackedBytes at a time, and only for packed modules whose
// stored bytes differ.
[[nodiscard]] ImageDiff CompareImages(ByteView a, const ModuleTable& tableA, ByteView b, const ModuleTable& tableB);

// The first `count` bytes from the first difference of a changed module, from both images,
// as the comparison read them (unpacked when it unpacked them).
struct DiffExcerpt {
    std::int64_t offset = 0;
    std::vector<std::uint8_t> a, b;
};
[[nodiscard]] Result<DiffExcerpt> FirstDifferingBytes(ByteView a, const ModuleTable& tableA, ByteView b,
                                                      const ModuleTable& tableB, const ModuleDiff& diff,
                                                      std::size_t count);

// Bytes as upper-case hex pairs separated by spaces ("00 1F A0").
[[nodiscard]] std::string HexBytes(ByteView bytes);

}  // namespace zelmor
