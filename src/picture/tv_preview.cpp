/*
 * Builds the preview of a boot picture as a TV shows it. DrawTvPreview picks the display size from
 * the picture's line count with TvDisplaySize, stretches each row to that width with StretchRows
 * and writes the note. It then draws the action-safe frame and then the title-safe frame over the
 * stretched picture, so the safe areas are percentages of the display size, not the stored size.
 */
#include "picture/tv_preview.h"

#include <algorithm>
#include <cmath>


namespace zelmor {
namespace {

constexpr int kPalLines = 576;
constexpr int kPalHalfLines = 288;
constexpr int kNtscLines = 480;
constexpr int kNtscHalfLines = 240;

// Interpolates the channels in bits 0-7, 8-15 and 16-23 separately, each rounded to the nearest
// value; the bits above 23 come out zero. An f of 0 gives a and an f of 1 gives b.
std::uint32_t Mix(std::uint32_t a, std::uint32_t b, double f) {
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double ca = (a >> shift) & 0xFF;
        const double cb = (b >> shift) & 0xFF;
        out |= static_cast<std::uint32_t>(std::lround(ca + (cb - ca) * f)) << shift;
    }
    return out;
}

PictureBitmap StretchRows(const PictureBitmap& picture, int width) {
    if (width == picture.width) return picture;
    PictureBitmap out(width, picture.height, kWhite);
    const double step = static_cast<double>(picture.width) / width;
    for (int x = 0; x < width; ++x) {
        // Pixel centres are aligned. For example, 720 to 768 wide gives a step of 0.9375: output 0
        // maps to -0.03 and is clamped to source 0, and output 1 maps to 0.906, mixing pixels 0
        // and 1 with f 0.906.
        const double source = std::clamp((x + 0.5) * step - 0.5, 0.0, static_cast<double>(picture.width - 1));
        const int x0 = static_cast<int>(source);
        const int x1 = std::min(x0 + 1, picture.width - 1);
        const double f = source - x0;
        for (int y = 0; y < picture.height; ++y) out.Set(x, y, Mix(picture.At(x0, y), picture.At(x1, y), f));
    }
    return out;
}

void DrawFrame(PictureBitmap& picture, const SafeArea& area, std::uint32_t colour) {
    // Each of the kSafeFrameLine passes draws the rectangle one pixel further inward, so the frame
    // lies inside the area's outer edge.
    for (int line = 0; line < kSafeFrameLine; ++line) {
        for (int x = area.left; x <= area.right; ++x) {
            picture.Set(x, area.top + line, colour);
            picture.Set(x, area.bottom - line, colour);
        }
        for (int y = area.top; y <= area.bottom; ++y) {
            picture.Set(area.left + line, y, colour);
            picture.Set(area.right - line, y, colour);
        }
    }
}

std::string SizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

}  // namespace

TvDisplay TvDisplaySize(int width, int height) {
    // The width is ignored for TV line counts: 576 and 288 lines become 768 and 384 wide, and 480
    // and 240 lines become 640 and 320 wide.
    if (height == kPalLines || height == kPalHalfLines) return {height * 4 / 3, height, TvSystem::Pal};
    if (height == kNtscLines || height == kNtscHalfLines) return {height * 4 / 3, height, TvSystem::Ntsc};
    return {width, height, TvSystem::None};
}

SafeArea SafeAreaOf(int width, int height, int percent) {
    const auto margin = [percent](int side) {
        // Adding 100 before dividing by 200 rounds side x (100 - percent) / 200 half up, and the
        // product is 64-bit. For example, 768 wide at 90 % gives (7680 + 100) / 200 = 38, so left
        // is 38 and right is 729.
        return static_cast<int>((std::int64_t{side} * (100 - percent) + 100) / 200);
    };
    return {margin(width), margin(height), width - 1 - margin(width), height - 1 - margin(height)};
}

TvPreview DrawTvPreview(const PictureBitmap& picture, bool safeFrames) {
    TvPreview out;
    out.display = TvDisplaySize(picture.width, picture.height);
    out.picture = StretchRows(picture, out.display.width);
    if (out.display.system == TvSystem::None) {
        out.note = "画面 " + SizeText(picture.width, picture.height) +
                   " 不是电视制式的行数 (576、288 为 PAL, 480、240 为 NTSC), 按方形像素显示";
    } else {
        out.note = std::string("电视比例 4:3 (") + (out.display.system == TvSystem::Pal ? "PAL" : "NTSC") + "): " +
                   SizeText(picture.width, picture.height) + " 显示为 " + SizeText(out.display.width, out.display.height);
    }
    // Skipped for a picture of zero width, which has no pixels to frame.
    if (safeFrames && out.picture.width > 0) {
        DrawFrame(out.picture, SafeAreaOf(out.picture.width, out.picture.height, kActionSafePercent), kActionSafeColour);
        DrawFrame(out.picture, SafeAreaOf(out.picture.width, out.picture.height, kTitleSafePercent), kTitleSafeColour);
    }
    return out;
}

}  // namespace zelmor
