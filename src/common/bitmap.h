#pragma once
// A plain pixel canvas (0xRRGGBB per pixel, rows top first) that the core draws into and
// the window copies into its picture. Writes outside the canvas are dropped.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace zelmor {

inline constexpr std::uint32_t kWhite = 0xFFFFFF;
inline constexpr std::uint32_t kBlack = 0x000000;

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // width x height, row after row

    Bitmap() = default;
    Bitmap(int w, int h, std::uint32_t colour = kWhite)
        : width(w > 0 && h > 0 ? w : 0), height(w > 0 && h > 0 ? h : 0),
          pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), colour) {}

    [[nodiscard]] bool Contains(std::int64_t x, std::int64_t y) const {
        return x >= 0 && y >= 0 && x < width && y < height;
    }
    void Set(std::int64_t x, std::int64_t y, std::uint32_t colour) {
        if (Contains(x, y)) pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = colour;
    }
    // The pixel's colour; white outside the canvas.
    [[nodiscard]] std::uint32_t At(std::int64_t x, std::int64_t y) const {
        return Contains(x, y) ? pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] : kWhite;
    }
    void Fill(std::uint32_t colour) { std::fill(pixels.begin(), pixels.end(), colour); }
};

}  // namespace zelmor
