#include "picture/resample.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/bmp.h"

namespace zelmor {
namespace {

[[nodiscard]] Status CheckTarget(std::int32_t side) {
    if (side < 1 || side > kMaxPictureSide)
        return Fail(ErrorCode::InvalidArgument, "图像尺寸超出范围: " + std::to_string(side));
    return {};
}

[[nodiscard]] Status CheckDestination(MutableByteView destination, std::int64_t width, std::int64_t height) {
    if (static_cast<std::int64_t>(destination.size()) < BmpFileBytes(width, height))
        return Fail(ErrorCode::InvalidArgument, "目标缓冲区太小");
    return {};
}

void Average(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out) {
    for (int i = 0; i < 3; ++i) out[i] = static_cast<std::uint8_t>((a[i] + b[i]) >> 1);
}

// Copies the 54 header bytes and sets the file size, width and height fields.
void CopyHeader(ByteView source, MutableByteView destination, std::int32_t width, std::int32_t height) {
    std::copy_n(source.begin(), kBmpHeaderBytes, destination.begin());
    (void)WriteLE32(destination, 2, static_cast<std::uint32_t>(BmpFileBytes(width, height)));
    (void)WriteLE32(destination, 18, static_cast<std::uint32_t>(width));
    (void)WriteLE32(destination, 22, static_cast<std::uint32_t>(height));
}

enum class Pass { Rows, Columns };

// What both passes do first: the source's layout, the new side checked, and the
// destination checked for the new size and given its header. Rows change the width,
// columns the height.
[[nodiscard]] Result<BmpLayout> StartPass(ByteView source, MutableByteView destination, Pass pass, std::int32_t newSide) {
    auto layout = ReadBmp24Layout(source, kMaxSourceSide);
    if (!layout) return std::unexpected(layout.error());
    if (auto s = CheckTarget(newSide); !s) return std::unexpected(s.error());
    const std::int32_t width = pass == Pass::Rows ? newSide : layout->width;
    const std::int32_t height = pass == Pass::Rows ? layout->height : newSide;
    if (auto s = CheckDestination(destination, width, height); !s) return std::unexpected(s.error());
    CopyHeader(source, destination, width, height);
    return layout;
}

// The source pixel index picked after `acc` advanced: 1 below 1.0, else trunc(acc),
// never past `limit` (the accumulated step can only reach it by rounding).
std::int64_t Pick(double acc, std::int64_t limit) {
    const std::int64_t k = acc < 1.0 ? 1 : static_cast<std::int64_t>(acc);
    return std::clamp<std::int64_t>(k, 1, limit);
}

}  // namespace

Status ResampleRows(ByteView source, std::int32_t newWidth, MutableByteView destination) {
    const auto layout = StartPass(source, destination, Pass::Rows, newWidth);
    if (!layout) return std::unexpected(layout.error());
    const std::int64_t w = layout->width, h = layout->height;
    const std::int64_t sourceRow = layout->rowLength, destinationRow = BmpRowLength(newWidth);
    const double step = static_cast<double>(w) / static_cast<double>(newWidth);
    for (std::int64_t stored = 0; stored < h; ++stored) {
        const std::uint8_t* in = source.data() + kBmpHeaderBytes + stored * sourceRow;
        std::uint8_t* out = destination.data() + kBmpHeaderBytes + stored * destinationRow;
        double acc = 0.0;
        const std::uint8_t* previous = in;
        for (std::int64_t x = 0; x < newWidth; ++x) {
            acc += step;
            const std::uint8_t* picked = in + 3 * (Pick(acc, w) - 1);
            Average(picked, previous, out + 3 * x);
            previous = picked;
        }
    }
    return {};
}

Status ResampleColumns(ByteView source, std::int32_t newHeight, MutableByteView destination) {
    const auto layout = StartPass(source, destination, Pass::Columns, newHeight);
    if (!layout) return std::unexpected(layout.error());
    const std::int64_t w = layout->width, h = layout->height;
    const std::int64_t rowLength = layout->rowLength;
    // Row r counted from the top (1-based) is stored row h - r.
    auto sourcePixel = [&](std::int64_t r, std::int64_t x) {
        return source.data() + kBmpHeaderBytes + (h - r) * rowLength + 3 * (x - 1);
    };
    auto destinationPixel = [&](std::int64_t r, std::int64_t x) {
        return destination.data() + kBmpHeaderBytes + (newHeight - r) * rowLength + 3 * (x - 1);
    };
    const double step = static_cast<double>(h) / static_cast<double>(newHeight);
    for (std::int64_t x = 1; x <= w; ++x) {
        double acc = 0.0;
        const std::uint8_t* previous = sourcePixel(1, x);
        for (std::int64_t r = 1; r <= newHeight; ++r) {
            acc += step;
            const std::int64_t k = Pick(acc, h);
            const std::uint8_t* picked = sourcePixel(k, x);
            std::uint8_t* out = destinationPixel(r, x);
            if (k >= h || x == 1) {
                std::copy_n(picked, 3, out);
            } else {
                Average(picked, previous, out);
                previous = sourcePixel(k + 1, x);
            }
        }
    }
    return {};
}

Status ResampleBitmap(ByteView source, std::int32_t newWidth, std::int32_t newHeight, MutableByteView destination) {
    auto layout = ReadBmp24Layout(source, kMaxSourceSide);
    if (!layout) return std::unexpected(layout.error());
    if (auto s = CheckTarget(newWidth); !s) return s;
    if (auto s = CheckTarget(newHeight); !s) return s;
    if (auto s = CheckDestination(destination, newWidth, newHeight); !s) return s;
    const bool widthDiffers = layout->width != newWidth, heightDiffers = layout->height != newHeight;
    if (widthDiffers && heightDiffers) {
        std::vector<std::uint8_t> temporary(static_cast<std::size_t>(BmpFileBytes(newWidth, layout->height)), 0);
        if (auto s = ResampleRows(source, newWidth, temporary); !s) return s;
        return ResampleColumns(temporary, newHeight, destination);
    }
    if (widthDiffers) return ResampleRows(source, newWidth, destination);
    if (heightDiffers) return ResampleColumns(source, newHeight, destination);
    std::copy_n(source.begin(), BmpFileBytes(newWidth, newHeight), destination.begin());
    return {};
}

}  // namespace zelmor
