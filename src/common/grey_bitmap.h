#pragma once
// A plain 8-bit grey picture (one level per pixel, rows top first), written as a greyscale PNG.
#include <cstdint>
#include <vector>

namespace zelmor {

struct GreyBitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> levels;  // width x height, row after row

    [[nodiscard]] std::uint8_t At(int x, int y) const {
        return levels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};

}  // namespace zelmor
