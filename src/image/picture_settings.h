#pragma once
// The boot picture's two settings bytes in the settings module: the data mode and the
// display time, each one byte at a position the chain walk records.
#include <optional>

#include "common/bytes.h"
#include "image/module_table.h"

namespace zelmor {

// The refusal of a settings edit on an image whose table records no settings module.
inline constexpr char kNoSettingsModuleText[] = "固件没有画面设置模块";

struct PictureSettings {
    int mode = 0;
    int dwell = 0;
};

// The two bytes as the image holds them now; nothing when the table records no settings
// module or either byte lies outside the image.
[[nodiscard]] std::optional<PictureSettings> ReadPictureSettings(ByteView image, const ModuleTable& table);

// Stores the two bytes (low bytes of the values) when the table has them; a no-op otherwise.
void StorePictureSettings(const ModuleTable& table, MutableByteView image, int mode, int dwell);

}  // namespace zelmor
