#include "image/picture_settings.h"

namespace zelmor {

std::optional<PictureSettings> ReadPictureSettings(ByteView image, const ModuleTable& table) {
    if (!table.modeByte || !table.dwellByte) return std::nullopt;
    const auto mode = SubRange(image, *table.modeByte, 1);
    const auto dwell = SubRange(image, *table.dwellByte, 1);
    if (!mode || !dwell) return std::nullopt;
    return PictureSettings{(*mode)[0], (*dwell)[0]};
}

void StorePictureSettings(const ModuleTable& table, MutableByteView image, int mode, int dwell) {
    if (!table.modeByte || !table.dwellByte) return;
    if (auto b = SubRange(image, *table.modeByte, 1)) (*b)[0] = static_cast<std::uint8_t>(mode);
    if (auto b = SubRange(image, *table.dwellByte, 1)) (*b)[0] = static_cast<std::uint8_t>(dwell);
}

}  // namespace zelmor
