#include "picture/tv_preview.h"

#include <algorithm>
#include <cmath>

#include "common/bmp.h"
#include "decoder/mpeg_decoder.h"

namespace zelmor {
namespace {

constexpr int kPalLines = 576;
constexpr int kPalHalfLines = 288;
constexpr int kNtscLines = 480;
constexpr int kNtscHalfLines = 240;

std::uint32_t Mix(std::uint32_t a, std::uint32_t b, double f) {
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double ca = (a >> shift) & 0xFF;
        const double cb = (b >> shift) & 0xFF;
        out |= static_cast<std::uint32_t>(std::lround(ca + (cb - ca) * f)) << shift;
    }
    return out;
}

Bitmap StretchRows(const Bitmap& picture, int width) {
    if (width == picture.width) return picture;
    Bitmap out(width, picture.height);
    const double step = static_cast<double>(picture.width) / width;
    for (int x = 0; x < width; ++x) {
        const double source = std::clamp((x + 0.5) * step - 0.5, 0.0, static_cast<double>(picture.width - 1));
        const int x0 = static_cast<int>(source);
        const int x1 = std::min(x0 + 1, picture.width - 1);
        const double f = source - x0;
        for (int y = 0; y < picture.height; ++y) out.Set(x, y, Mix(picture.At(x0, y), picture.At(x1, y), f));
    }
    return out;
}

void DrawFrame(Bitmap& picture, const SafeArea& area, std::uint32_t colour) {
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
    if (height == kPalLines || height == kPalHalfLines) return {height * 4 / 3, height, TvSystem::Pal};
    if (height == kNtscLines || height == kNtscHalfLines) return {height * 4 / 3, height, TvSystem::Ntsc};
    return {width, height, TvSystem::None};
}

SafeArea SafeAreaOf(int width, int height, int percent) {
    const auto margin = [percent](int side) {
        return static_cast<int>((std::int64_t{side} * (100 - percent) + 100) / 200);
    };
    return {margin(width), margin(height), width - 1 - margin(width), height - 1 - margin(height)};
}

TvPreview DrawTvPreview(const Bitmap& picture, bool safeFrames) {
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
    if (safeFrames && out.picture.width > 0) {
        DrawFrame(out.picture, SafeAreaOf(out.picture.width, out.picture.height, kActionSafePercent), kActionSafeColour);
        DrawFrame(out.picture, SafeAreaOf(out.picture.width, out.picture.height, kTitleSafePercent), kTitleSafeColour);
    }
    return out;
}

Result<Bitmap> DecodedPictureBitmap(ByteView bmp, int width, int height) {
    // The decoder's bitmap: a 54-byte header, then `height` rows bottom-up, each three
    // bytes per pixel of the width rounded up to 16.
    if (width <= 0 || height <= 0 || width > kMaxDecodedSide || height > kMaxDecodedSide ||
        static_cast<std::int64_t>(bmp.size()) != DecodedBitmapBytes(width, height))
        return Fail(ErrorCode::CorruptData, "解码的画面小于序列头给出的大小");
    const std::int64_t rowLength = 3 * ((std::int64_t{width} + 15) / 16 * 16);
    Bitmap out(width, height);
    for (int y = 0; y < height; ++y) {
        const ByteView row = bmp.subspan(static_cast<std::size_t>(kBmpHeaderBytes + (height - 1 - y) * rowLength));
        for (int x = 0; x < width; ++x) {
            const auto p = static_cast<std::size_t>(3 * x);
            out.Set(x, y, std::uint32_t{row[p + 2]} << 16 | std::uint32_t{row[p + 1]} << 8 | row[p]);
        }
    }
    return out;
}

}  // namespace zelmor
