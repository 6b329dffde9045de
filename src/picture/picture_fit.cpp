/*
 * Turns a picture into an MPEG-1 boot picture within a byte budget. The file is decoded once into
 * a bitmap, resampled to the encoded size, converted to YUV 4:2:0 planes and analysed once.
 * SearchBitRate then probes rates through exact predicted lengths, a refinement within the budget
 * itself may replace its result, and only the chosen stream is written. EncodedSize is applied by
 * every budget check and by the encoder, so they agree on the size. The written stream's RGB PSNR
 * against the scaled bitmap is reported.
 */
#include "picture/picture_fit.h"

#include <algorithm>

#include "common/file_io.h"
#include "picture/colour_convert.h"
#include "picture/mpeg_encoder.h"
#include "picture/picture_quality.h"
#include "picture/resample.h"

namespace zelmor {

// Halves the rate from kFirstFitRate until an attempt fits or the rate drops to kLowestHalvedRate,
// then raises it step by step. keep is called for each fitting attempt, and the rates only rise
// after the first fit, so the last call holds the highest fitting rate tried. Returns the number
// of attempts.
Result<int> SearchBitRate(std::int32_t budget, const std::function<Result<std::int64_t>(std::int32_t)>& attempt,
                          const std::function<void(std::int32_t, std::int64_t)>& keep) {
    int attempts = 0;
    std::int32_t d = kFirstFitRate;
    std::int64_t c = 0;
    auto run = [&](std::int32_t rate) -> Status {
        ++attempts;
        auto length = attempt(rate);
        if (!length) return unexpected(length.error());
        c = *length;
        if (c <= budget) keep(rate, c);
        return {};
    };
    for (;;) {
        if (auto s = run(d); !s) return unexpected(s.error());
        if (c <= budget) break;
        d /= 2;
        if (d <= kLowestHalvedRate) break;
    }
    // Only a first attempt that fitted leaves d at kFirstFitRate, so the search ends after one
    // attempt.
    if (d >= kFirstFitRate) return attempts;
    for (;;) {
        // With more than kRoomForFastGrowth bytes to spare the rate grows by 10 %, otherwise by
        // 2.5 %: 1,000,000 becomes 1,100,000 or 1,025,000.
        const double factor = c < std::int64_t{budget} - kRoomForFastGrowth ? 1.1 : 1.025;
        const double next = static_cast<double>(d) * factor;
        if (next > static_cast<double>(kMaxMpegBitRate)) break;
        d = static_cast<std::int32_t>(next);
        if (auto s = run(d); !s) return unexpected(s.error());
        if (c <= budget && c >= std::int64_t{budget} - kCloseEnough) break;
        // Overshooting ends the search with the previous fitting rate still kept.
        if (c > budget) break;
        if (d >= kFirstFitRate) break;
    }
    return attempts;
}

namespace {

// The scaled bitmap converted.
Result<std::vector<std::uint8_t>> PlanesOf(const PictureBitmap& scaled) {
    std::vector<std::uint8_t> planes(static_cast<std::size_t>(YuvPlanesBytes(scaled.width, scaled.height)));
    if (auto s = RgbToYuv420(scaled, planes); !s) return unexpected(s.error());
    return planes;
}

}  // namespace

Result<std::vector<std::uint8_t>> PicturePlanes(ByteView file, PictureDimensions size) {
    auto bitmap = DecodePictureFile(file);
    if (!bitmap) return unexpected(bitmap.error());
    return BitmapPlanes(*bitmap, size);
}

Result<std::vector<std::uint8_t>> BitmapPlanes(const PictureBitmap& bitmap, PictureDimensions size) {
    if (auto s = CheckMpegPictureSize(size.width, size.height); !s) return unexpected(s.error());
    auto scaled = ResampleBitmap(bitmap, size.width, size.height);
    if (!scaled) return unexpected(scaled.error());
    return PlanesOf(*scaled);
}

PictureDimensions EncodedSize(std::int32_t budget, PictureDimensions size) {
    return size.width == kSmallBudgetWidth && budget < kSmallBudget ? kSmallBudgetSize : size;
}

std::int64_t UsefulOutputBytes(std::int32_t budget, PictureDimensions size) {
    const PictureDimensions encoded = EncodedSize(budget, size);
    // No stream at this size exceeds MaxMpegStreamBytes, so output past that bound is never
    // needed.
    return std::min<std::int64_t>(budget, MaxMpegStreamBytes(encoded.width, encoded.height));
}

Status CheckFitBudget(std::int32_t budget, PictureDimensions size) {
    const PictureDimensions encoded = EncodedSize(budget, size);
    if (auto s = CheckMpegPictureSize(encoded.width, encoded.height); !s) return s;
    const std::int64_t longest = MaxMpegStreamBytes(encoded.width, encoded.height);
    if (budget > longest)
        return Fail(ErrorCode::TooLarge, "预算 " + std::to_string(budget) + " 字节超过 " + std::to_string(encoded.width) +
                                             "x" + std::to_string(encoded.height) + " 画面可能用到的最大码流长度 " +
                                             std::to_string(longest) + " 字节 (MaxMpegStreamBytes)");
    return {};
}

Result<FitOutcome> EncodePictureBytesToFit(std::int32_t budget, ByteView file, PictureDimensions size,
                                           MutableByteView output) {
    auto bitmap = DecodePictureFile(file);
    if (!bitmap) return unexpected(bitmap.error());
    return EncodeBitmapToFit(budget, *bitmap, size, output);
}

Result<FitOutcome> EncodeBitmapToFit(std::int32_t budget, const PictureBitmap& bitmap, PictureDimensions size,
                                     MutableByteView output) {
    size = EncodedSize(budget, size);
    if (auto s = CheckMpegPictureSize(size.width, size.height); !s) return unexpected(s.error());
    // The output check is skipped for a budget of zero or less; that case returns after scaling
    // and conversion with only the size set.
    if (budget > 0 && static_cast<std::int64_t>(output.size()) < UsefulOutputBytes(budget, size))
        return Fail(ErrorCode::InvalidArgument, "输出缓冲区小于预算");
    auto scaled = ResampleBitmap(bitmap, size.width, size.height);
    if (!scaled) return unexpected(scaled.error());
    auto planes = PlanesOf(*scaled);
    if (!planes) return unexpected(planes.error());
    FitOutcome outcome;
    outcome.size = size;
    if (budget <= 0) return outcome;

    auto picture = MpegIntraPicture::Analyse(*planes, size.width, size.height);
    if (!picture) return unexpected(picture.error());
    // The analysis holds what it needs in its own vectors, so the planes' memory is given back
    // before the search.
    planes->clear();
    planes->shrink_to_fit();

    // An attempt's length is predicted exactly without writing; only the kept attempt is written.
    std::int32_t keptRate = 0;
    std::int64_t keptBytes = 0;
    auto predict = [&](std::int32_t rate) -> Result<std::int64_t> {
        if (auto s = CheckMpegBitRate(rate); !s) return unexpected(s.error());
        return picture->PredictLength(rate);
    };
    auto keep = [&](std::int32_t rate, std::int64_t c) {
        keptRate = rate;
        keptBytes = c;
    };
    auto attempts = SearchBitRate(budget, predict, keep);
    if (!attempts) return unexpected(attempts.error());
    outcome.attempts = *attempts;
    // The refinement: the least distortion within the budget itself, kept when it is longer
    // than the search's result (whose rate steps by 2.5 % at best). A first attempt that
    // fitted is already the finest stream.
    const bool finestKept = keptBytes > 0 && *attempts == 1;
    // A first attempt that fitted makes refined 0, which never beats keptBytes. When nothing
    // fitted, keptBytes stays 0 and the refinement alone can give a stream.
    const std::int64_t refined = finestKept ? 0 : picture->PredictLengthWithin(budget);
    // Stays 0 when neither branch runs, so outcome.bytes is 0 and nothing is written.
    Result<std::int32_t> written = 0;
    const MutableByteView room = output.first(static_cast<std::size_t>(UsefulOutputBytes(budget, size)));
    if (refined <= budget && refined > keptBytes) {
        // The stated rate is the one whose d / 200 limit equals the budget: 20000 bytes give
        // 4,000,000, clamped into CheckMpegBitRate's range.
        const auto rate = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{budget} * 200, 1, kMaxMpegBitRate));
        written = picture->EncodeWithin(budget, rate, room);
        outcome.rate = rate;
        outcome.refined = true;
    } else if (keptBytes > 0) {
        written = picture->Encode(keptRate, room);
        outcome.rate = keptRate;
    }
    if (!written) return unexpected(written.error());
    outcome.bytes = *written;
    // True when even a stream with every macroblock at the finest scale fits the budget.
    outcome.finest = picture->FinestLength() <= budget;
    if (outcome.bytes > 0) {
        // Quality is measured only for a written stream, from its bytes against the scaled bitmap.
        const auto quality = ShownRgbPsnr(room.first(static_cast<std::size_t>(outcome.bytes)), *scaled);
        outcome.qualityKnown = quality.has_value();
        if (quality) outcome.rgbPsnr = *quality;
    }
    return outcome;
}

Result<FitOutcome> EncodePictureToFit(std::int32_t budget, const std::filesystem::path& path, PictureDimensions size,
                                      MutableByteView output) {
    // The file is read with a cap of kMaxPictureFileBytes before any decoding.
    auto file = ReadInputFile(path, kMaxPictureFileBytes, kPictureLimitName);
    if (!file) return unexpected(file.error());
    return EncodePictureBytesToFit(budget, *file, size, output);
}

}  // namespace zelmor
