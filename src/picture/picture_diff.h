#pragma once
// The boot pictures of two images side by side: size, stream bytes, and whether the
// streams are the same bytes.
#include <cstdint>
#include <optional>
#include <string>

#include "common/bytes.h"
#include "image/module_table.h"

namespace zelmor {

struct PictureSummary {
    std::int32_t width = 0;   // from the sequence header
    std::int32_t height = 0;
    std::int32_t bytes = 0;   // the stored stream: length - 112
    bool operator==(const PictureSummary&) const = default;
};

struct PictureDiff {
    std::optional<PictureSummary> a, b;  // nothing without a picture module
    bool same = true;                    // the same stream bytes (or no picture in either)
};

[[nodiscard]] PictureDiff ComparePictures(ByteView a, const ModuleTable& tableA, ByteView b, const ModuleTable& tableB);

}  // namespace zelmor
