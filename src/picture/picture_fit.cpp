#include "picture/picture_fit.h"

#include <algorithm>

#include "common/bmp.h"
#include "common/file_io.h"
#include "picture/colour_convert.h"
#include "picture/jpeg_reader.h"
#include "picture/mpeg_encoder.h"
#include "picture/resample.h"

namespace zelmor {

Result<int> SearchBitRate(std::int32_t budget, const std::function<Result<std::int64_t>(std::int32_t)>& attempt,
                          const std::function<void(std::int32_t, std::int64_t)>& keep) {
    int attempts = 0;
    std::int32_t d = kFirstFitRate;
    std::int64_t c = 0;
    auto run = [&](std::int32_t rate) -> Status {
        ++attempts;
        auto length = attempt(rate);
        if (!length) return std::unexpected(length.error());
        c = *length;
        if (c <= budget) keep(rate, c);
        return {};
    };
    for (;;) {
        if (auto s = run(d); !s) return std::unexpected(s.error());
        if (c <= budget) break;
        d /= 2;
        if (d <= kLowestHalvedRate) break;
    }
    if (d >= kFirstFitRate) return attempts;
    for (;;) {
        const double factor = c < std::int64_t{budget} - kRoomForFastGrowth ? 1.1 : 1.025;
        const double next = static_cast<double>(d) * factor;
        if (next > static_cast<double>(kMaxMpegBitRate)) break;
        d = static_cast<std::int32_t>(next);
        if (auto s = run(d); !s) return std::unexpected(s.error());
        if (c <= budget && c >= std::int64_t{budget} - kCloseEnough) break;
        if (c > budget) break;
        if (d >= kFirstFitRate) break;
    }
    return attempts;
}

Result<std::vector<std::uint8_t>> PictureFileToBmp(ByteView file) {
    if (!file.empty() && file[0] == 'B') {
        auto layout = ReadBmp24Layout(file, kMaxSourceSide);
        if (!layout) return std::unexpected(layout.error());
        return std::vector<std::uint8_t>(file.begin(), file.end());
    }
    return DecodeJpegToBmp(file);
}

Result<std::vector<std::uint8_t>> PicturePlanes(ByteView file, PictureDimensions size) {
    if (auto s = CheckMpegPictureSize(size.width, size.height); !s) return std::unexpected(s.error());
    auto bmp = PictureFileToBmp(file);
    if (!bmp) return std::unexpected(bmp.error());
    std::vector<std::uint8_t> resampled(static_cast<std::size_t>(BmpFileBytes(size.width, size.height)), 0);
    if (auto s = ResampleBitmap(*bmp, size.width, size.height, resampled); !s) return std::unexpected(s.error());
    // The pixel rows without their padding, in stored order (bottom row first).
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(size.width);
    const std::size_t rowLength = static_cast<std::size_t>(BmpRowLength(size.width));
    std::vector<std::uint8_t> rows(rowBytes * static_cast<std::size_t>(size.height));
    for (std::int32_t r = 0; r < size.height; ++r)
        std::copy_n(resampled.begin() + static_cast<std::ptrdiff_t>(kBmpHeaderBytes + r * rowLength), rowBytes,
                    rows.begin() + static_cast<std::ptrdiff_t>(r * rowBytes));
    if (auto s = FlipAndSwapRgb(rows, size.width, size.height); !s) return std::unexpected(s.error());
    std::vector<std::uint8_t> planes(static_cast<std::size_t>(YuvPlanesBytes(size.width, size.height)));
    if (auto s = RgbToYuv420(rows, planes, size.width, size.height); !s) return std::unexpected(s.error());
    return planes;
}

Result<FitOutcome> EncodePictureBytesToFit(std::int32_t budget, ByteView file, PictureDimensions size,
                                           MutableByteView output) {
    if (size.width == kSmallBudgetWidth && budget < kSmallBudget) size = kSmallBudgetSize;
    if (auto s = CheckMpegPictureSize(size.width, size.height); !s) return std::unexpected(s.error());
    if (budget > 0 && static_cast<std::int64_t>(output.size()) < budget)
        return Fail(ErrorCode::InvalidArgument, "输出缓冲区小于预算");
    auto planes = PicturePlanes(file, size);
    if (!planes) return std::unexpected(planes.error());
    FitOutcome outcome;
    outcome.size = size;
    if (budget <= 0) return outcome;

    const ByteView all(*planes);
    const std::size_t luma = static_cast<std::size_t>(size.width) * size.height;
    const std::size_t chroma = static_cast<std::size_t>(size.width / 2) * (size.height / 2);
    auto picture = MpegIntraPicture::Analyse(all.subspan(0, luma), all.subspan(luma, chroma),
                                             all.subspan(static_cast<std::size_t>(CrPlaneOffset(size.width, size.height)), chroma),
                                             size.width, size.height);
    if (!picture) return std::unexpected(picture.error());
    planes->clear();
    planes->shrink_to_fit();

    // Each attempt writes into a buffer of the budget's size (a longer stream does not
    // fit), or of the longest stream the picture can give when that is smaller: every
    // macroblock's six blocks with 63 escaped levels each, plus the headers.
    const std::int64_t macroblocks = std::int64_t{(size.width + 15) / 16} * ((size.height + 15) / 16);
    const std::int64_t longest = kStreamHeaderBytes + 4 + 6 * ((size.height + 15) / 16) + macroblocks * 1340;
    std::vector<std::uint8_t> attempt(static_cast<std::size_t>(std::min<std::int64_t>(budget, longest)));
    auto encode = [&](std::int32_t rate) -> Result<std::int64_t> {
        auto length = picture->Encode(rate, attempt);
        if (length) return *length;
        if (length.error().code == ErrorCode::DoesNotFit) return std::int64_t{budget} + 1;
        return std::unexpected(length.error());
    };
    auto keep = [&](std::int32_t rate, std::int64_t c) {
        std::copy_n(attempt.begin(), c, output.begin());
        outcome.bytes = static_cast<std::int32_t>(c);
        outcome.rate = rate;
    };
    auto attempts = SearchBitRate(budget, encode, keep);
    if (!attempts) return std::unexpected(attempts.error());
    outcome.attempts = *attempts;
    return outcome;
}

Result<FitOutcome> EncodePictureToFit(std::int32_t budget, const std::filesystem::path& path, PictureDimensions size,
                                      MutableByteView output) {
    auto file = ReadWholeFile(path);
    if (!file) return std::unexpected(file.error());
    return EncodePictureBytesToFit(budget, *file, size, output);
}

}  // namespace zelmor
