#include "picture/colour_convert.h"

#include <algorithm>


namespace zelmor {
namespace {

// The products and sums are formed in extended precision from the double values of
// the decimal coefficients, as for full-range samples; that full-range luma and colour
// difference is then mapped to the 219 (luma) and 224 (chroma) steps of the limited range
// and rounded to the nearest sample (truncation would darken every sample by half a step
// on average: measured 0.4 dB of RGB PSNR on the picture benchmark).
constexpr long double kLumaScale = 219.0L / 255.0L;
constexpr long double kChromaScale = 224.0L / 255.0L;
constexpr long double kYr = static_cast<long double>(0.2989);
constexpr long double kYg = static_cast<long double>(0.5866);
constexpr long double kYb = static_cast<long double>(0.1145);
constexpr long double kCbR = static_cast<long double>(-0.1688);
constexpr long double kCbG = static_cast<long double>(-0.3312);
constexpr long double kCbB = static_cast<long double>(0.5);
constexpr long double kCrR = static_cast<long double>(0.5);
constexpr long double kCrG = static_cast<long double>(-0.4184);
constexpr long double kCrB = static_cast<long double>(-0.0816);

long double Clamp(long double v) { return v > 255.0L ? 255.0L : (v < 0.0L ? 0.0L : v); }

}  // namespace

std::int64_t YuvPlanesBytes(std::int32_t width, std::int32_t height) {
    const std::int64_t w = width, h = height;
    return CrPlaneOffset(w, h) + (w / 2) * (h / 2);
}

std::optional<YuvPlanes> SplitYuvPlanes(ByteView planes, std::int32_t width, std::int32_t height) {
    if (width < 1 || height < 1 || static_cast<std::int64_t>(planes.size()) < YuvPlanesBytes(width, height)) return std::nullopt;
    const std::int64_t w = width, h = height, chroma = (w / 2) * (h / 2);
    return YuvPlanes{*SubRange(planes, 0, w * h), *SubRange(planes, CbPlaneOffset(w, h), chroma),
                     *SubRange(planes, CrPlaneOffset(w, h), chroma)};
}

Status RgbToYuv420(const PictureBitmap& picture, MutableByteView planes) {
    const std::int64_t w = picture.width, h = picture.height, chromaWidth = w / 2;
    if (static_cast<std::int64_t>(planes.size()) < YuvPlanesBytes(picture.width, picture.height))
        return Fail(ErrorCode::InvalidArgument, "平面缓冲区太小");
    std::uint8_t* y = planes.data();
    std::uint8_t* cb = planes.data() + CbPlaneOffset(w, h);
    std::uint8_t* cr = planes.data() + CrPlaneOffset(w, h);
    auto pixel = [&](std::int64_t i, std::int64_t j) { return picture.Row(i) + 3 * j; };
    for (std::int64_t i = 0; i < h; ++i) {
        for (std::int64_t j = 0; j < w; ++j) {
            const std::uint8_t* p = pixel(i, j);
            const long double luma = Clamp(16.0L + kLumaScale * (kYr * p[0] + kYg * p[1] + kYb * p[2]));
            y[i * w + j] = static_cast<std::uint8_t>(luma + 0.5L);
            if ((i & 1) == 0 || (j & 1) == 0) continue;
            long double sumCb = 0.0L, sumCr = 0.0L;
            for (const std::uint8_t* q : {pixel(i, j), pixel(i, j - 1), pixel(i - 1, j), pixel(i - 1, j - 1)}) {
                sumCb += Clamp(128.0L + kChromaScale * (kCbR * q[0] + kCbG * q[1] + kCbB * q[2]));
                sumCr += Clamp(128.0L + kChromaScale * (kCrR * q[0] + kCrG * q[1] + kCrB * q[2]));
            }
            const std::int64_t at = (i / 2) * chromaWidth + j / 2;
            cb[at] = static_cast<std::uint8_t>(sumCb * 0.25L + 0.5L);
            cr[at] = static_cast<std::uint8_t>(sumCr * 0.25L + 0.5L);
        }
    }
    return {};
}

}  // namespace zelmor
