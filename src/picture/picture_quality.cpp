/*
 * Measures a stream's quality as a viewer sees it: ShownRgbPsnr decodes the stream and compares
 * every red, green and blue sample with the source, and QualityText formats that figure with the
 * byte counts for the page.
 */
#include "picture/picture_quality.h"

#include <cmath>
#include <cstdio>

#include "decoder/mpeg_decoder.h"

namespace zelmor {

Result<double> ShownRgbPsnr(ByteView stream, const PictureBitmap& source) {
    auto size = PeekMpegPictureSize(stream);
    if (!size) return unexpected(size.error());
    // The sizes must match exactly, since the loop walks both pixel buffers by the same index.
    if (size->width != source.width || size->height != source.height)
        return Fail(ErrorCode::InvalidArgument, "画面尺寸与原图不同");
    const auto shown = DecodeMpegPicture(stream);
    if (!shown) return unexpected(shown.error());
    double sum = 0;
    for (std::size_t at = 0; at < source.pixels.size(); ++at) {
        const double d = static_cast<double>(shown->pixels[at]) - source.pixels[at];
        sum += d * d;
    }
    // Equal pictures would make the ratio below a division by zero, so they report 99 dB.
    if (sum == 0) return 99.0;
    const double samples = 3.0 * source.width * source.height;
    // For 720 x 576 there are 1,244,160 samples; a mean squared error of 13 gives 10 log10(65025 /
    // 13), about 37.0 dB.
    return 10.0 * std::log10(255.0 * 255.0 * samples / sum);
}

std::string QualityText(double rgbPsnr, std::int64_t bytes, std::int64_t budget) {
    char text[96];
    std::snprintf(text, sizeof text, "画质 %.1f dB, %lld / %lld 字节", rgbPsnr, static_cast<long long>(bytes),
                  static_cast<long long>(budget));
    return text;
}

}  // namespace zelmor
