#pragma once
// The picture import's encoding: a BMP or JPEG file scaled, converted and encoded with a
// bit-rate search that brings the stream as close to a budget as it can without passing it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"
#include "picture/picture_input.h"

namespace zelmor {

struct PictureDimensions {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Constants of the search.
inline constexpr std::int32_t kFirstFitRate = 100000000;      // first rate; growing stops once reached
inline constexpr std::int32_t kLowestHalvedRate = 100000;     // halving stops at or below this
inline constexpr std::int32_t kRoomForFastGrowth = 500;       // more bytes left than this: grow by 1.1
inline constexpr std::int32_t kCloseEnough = 50;              // at most this many bytes left ends the search
inline constexpr std::int32_t kSmallBudgetWidth = 720;        // this width with a budget below
inline constexpr std::int32_t kSmallBudget = 25000;           // this one is encoded at 352 x 288
inline constexpr PictureDimensions kSmallBudgetSize = {352, 288};

struct FitOutcome {
    std::int32_t bytes = 0;     // stream bytes at the start of output; 0 when no attempt fitted
    std::int32_t rate = 0;      // the kept attempt's rate
    int attempts = 0;           // attempts of the rate search
    bool refined = false;       // the refinement within the budget gave the stream
    PictureDimensions size;     // the size encoded (352 x 288 for a small budget at width 720)
    bool finest = false;        // every macroblock at the finest scale fits: no more bytes would help
    bool qualityKnown = false;  // the stream decoded for the quality figure
    double rgbPsnr = 0;         // RGB PSNR of the stream as shown against the scaled source (ShownRgbPsnr)
};

// Whether a fit of `bytes` leaves more than a hundredth of `budget` unused.
[[nodiscard]] constexpr bool LeavesBudgetUnused(std::int64_t bytes, std::int64_t budget) {
    return (budget - bytes) * 100 > budget;
}

// The bit-rate search. attempt(d) encodes at rate d and gives the stream's length, any
// value above `budget` meaning that it does not fit; keep(d, c) takes the attempt just
// made. Halving from kFirstFitRate until an attempt fits or the rate falls to
// kLowestHalvedRate, then growing by 1.1 (more than kRoomForFastGrowth bytes left) or
// 1.025 until an attempt is within kCloseEnough bytes of the budget, does not fit, or
// reaches kFirstFitRate. A step past kMaxMpegBitRate (which the stream cannot carry)
// ends the search with the last attempt kept. Returns the number of attempts.
[[nodiscard]] Result<int> SearchBitRate(std::int32_t budget,
                                        const std::function<Result<std::int64_t>(std::int32_t)>& attempt,
                                        const std::function<void(std::int32_t, std::int64_t)>& keep);

// The picture file scaled to `size` and converted: the planes buffer (Y, Cb, Cr).
[[nodiscard]] Result<std::vector<std::uint8_t>> PicturePlanes(ByteView file, PictureDimensions size);

// The same from a picture already decoded (DecodePictureFile).
[[nodiscard]] Result<std::vector<std::uint8_t>> BitmapPlanes(const PictureBitmap& bitmap, PictureDimensions size);

// The size encoded for `size` and `budget` (352 x 288 for width 720 below kSmallBudget).
[[nodiscard]] PictureDimensions EncodedSize(std::int32_t budget, PictureDimensions size);

// The bytes of output a fit can use: the budget, or the longest stream that the encoded
// size can give (MaxMpegStreamBytes) when that is smaller.
[[nodiscard]] std::int64_t UsefulOutputBytes(std::int32_t budget, PictureDimensions size);

// Refuses a budget beyond the longest stream that the encoded size can give (the limit
// MaxMpegStreamBytes), and a size that the stream cannot carry: for callers that allocate
// from a budget that someone typed.
[[nodiscard]] Status CheckFitBudget(std::int32_t budget, PictureDimensions size);

// The search over the file's bytes, decoded once, then the refinement: the stream of least
// distortion within the budget itself replaces the search's result when it is longer.
// The kept stream is decoded again for its quality (ShownRgbPsnr); a decoder that cannot
// be loaded leaves the quality unknown and the fit as it is.
// Output must hold UsefulOutputBytes.
// Errors: a size the stream cannot carry, a file that is neither form, a short output.
[[nodiscard]] Result<FitOutcome> EncodePictureBytesToFit(std::int32_t budget, ByteView file, PictureDimensions size,
                                                         MutableByteView output);

// The same for a picture already decoded by DecodePictureFile.
[[nodiscard]] Result<FitOutcome> EncodeBitmapToFit(std::int32_t budget, const PictureBitmap& bitmap, PictureDimensions size,
                                                   MutableByteView output);

// The same, reading the file at `path` whole.
[[nodiscard]] Result<FitOutcome> EncodePictureToFit(std::int32_t budget, const std::filesystem::path& path,
                                                    PictureDimensions size, MutableByteView output);

}  // namespace zelmor
