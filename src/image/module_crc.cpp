#include "image/module_crc.h"

#include "image/crc32_mpeg2.h"

namespace zelmor {

int FixModuleCrcs(ModuleTable& table, MutableByteView image) {
    int skipped = 0;
    for (int i = 0; i < table.count; ++i) {
        ModuleEntry& m = table.Module(i);
        const std::int64_t start = m.start;
        const auto length = ReadBE32(image, start + kHeaderLengthOffset);
        if (!length) {
            ++skipped;
            continue;
        }
        m.length = static_cast<std::int32_t>(*length);
        const std::int64_t len = m.length;
        // The id and the crc field are read from the bytes being saved, not from the walk:
        // an imported segment may have brought another id or "NCRC" since.
        const auto header = ReadModuleHeader(image, start);
        if (!header) {
            ++skipped;
            continue;
        }
        if (const auto inner = InnerCrcPlaceOf(header->id, len)) {
            const auto covered = SubRange(ByteView(image), start + inner->coveredOffset, inner->coveredLength);
            if (!covered || !WriteBE32(image, start + inner->storedOffset, CalcCrc32(*covered))) ++skipped;
        }
        if (header->crc != kNoCrcMarker) {
            const auto covered = CrcCoveredBytes(image, start, len);
            if (!covered || !WriteBE32(image, start + kHeaderCrcOffset, CalcCrc32(*covered))) ++skipped;
        }
    }
    return skipped;
}

}  // namespace zelmor
