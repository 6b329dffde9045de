#pragma once
// The picture import's encoding: a BMP or JPEG file scaled, converted and encoded with a
// bit-rate search that brings the stream as close to a budget as it can without passing it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"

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
    int attempts = 0;           // encoder runs
    PictureDimensions size;     // the size encoded (352 x 288 for a small budget at width 720)
};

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

// The file's bytes as a 24-bit BMP file image: a file starting with "B" is checked and
// taken as it stands, any other is decoded as a JPEG.
[[nodiscard]] Result<std::vector<std::uint8_t>> PictureFileToBmp(ByteView file);

// The picture file scaled to `size` and converted: the planes buffer (Y, Cb, Cr).
[[nodiscard]] Result<std::vector<std::uint8_t>> PicturePlanes(ByteView file, PictureDimensions size);

// The search over the file's bytes; output must hold at least `budget` bytes.
// Errors: a size the stream cannot carry, a file that is neither form, a short output.
[[nodiscard]] Result<FitOutcome> EncodePictureBytesToFit(std::int32_t budget, ByteView file, PictureDimensions size,
                                                         MutableByteView output);

// The same, reading the file at `path` whole.
[[nodiscard]] Result<FitOutcome> EncodePictureToFit(std::int32_t budget, const std::filesystem::path& path,
                                                    PictureDimensions size, MutableByteView output);

}  // namespace zelmor
