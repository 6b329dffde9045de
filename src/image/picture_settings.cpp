/*
 * Reads and writes the boot picture's mode and dwell bytes at the positions the module table
 * records. It yields nothing, or writes nothing, when either position is unrecorded.
 */
#include "image/picture_settings.h"

namespace zelmor {

std::optional<PictureSettings> ReadPictureSettings(ByteView image, const ModuleTable& table) {
    if (!table.ModeByte() || !table.DwellByte()) return std::nullopt;
    const auto mode = SubRange(image, *table.ModeByte(), 1);
    const auto dwell = SubRange(image, *table.DwellByte(), 1);
    if (!mode || !dwell) return std::nullopt;
    return PictureSettings{(*mode)[0], (*dwell)[0]};
}

void StorePictureSettings(const ModuleTable& table, MutableByteView image, int mode, int dwell) {
    if (!table.ModeByte() || !table.DwellByte()) return;
    // Each byte is written only when its one-byte range lies inside the image, so one byte may be
    // stored while the other is skipped.
    if (auto b = SubRange(image, *table.ModeByte(), 1)) (*b)[0] = static_cast<std::uint8_t>(mode);
    if (auto b = SubRange(image, *table.DwellByte(), 1)) (*b)[0] = static_cast<std::uint8_t>(dwell);
}

}  // namespace zelmor
