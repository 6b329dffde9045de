#pragma once
// The boot picture's two settings bytes in the settings module: the data mode and the
// display time, each one byte at a position the chain walk records.
#include <optional>

#include "common/bytes.h"
#include "image/module_table.h"

namespace zelmor {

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
