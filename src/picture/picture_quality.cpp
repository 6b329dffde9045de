#include "picture/picture_quality.h"

#include <cmath>
#include <cstdio>

#include "decoder/mpeg_decoder.h"
#include "picture/tv_preview.h"

namespace zelmor {

Result<double> ShownRgbPsnr(ByteView stream, const PictureBitmap& source) {
    auto size = PeekMpegPictureSize(stream);
    if (!size) return unexpected(size.error());
    if (size->width != source.width || size->height != source.height)
        return Fail(ErrorCode::InvalidArgument, "画面尺寸与原图不同");
    auto decoded = DecodeMpegToBitmap(stream);
    if (!decoded) return unexpected(decoded.error());
    const auto shown = DecodedPictureBitmap(*decoded, source.width, source.height);
    if (!shown) return unexpected(shown.error());
    double sum = 0;
    for (std::int64_t r = 0; r < source.height; ++r) {
        const std::uint8_t* wanted = source.Row(r);
        for (std::int64_t x = 0; x < source.width; ++x, wanted += 3) {
            const std::uint32_t pixel = shown->At(x, r);
            for (int c = 0; c < 3; ++c) {
                const double d = static_cast<double>((pixel >> (16 - 8 * c)) & 0xFF) - wanted[c];
                sum += d * d;
            }
        }
    }
    if (sum == 0) return 99.0;
    const double samples = 3.0 * source.width * source.height;
    return 10.0 * std::log10(255.0 * 255.0 * samples / sum);
}

std::string QualityText(double rgbPsnr, std::int64_t bytes, std::int64_t budget) {
    char text[96];
    std::snprintf(text, sizeof text, "画质 %.1f dB, %lld / %lld 字节", rgbPsnr, static_cast<long long>(bytes),
                  static_cast<long long>(budget));
    return text;
}

}  // namespace zelmor
