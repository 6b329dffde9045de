#include "picture/picture_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "common/bmp.h"
#include "fixtures/picture_fixtures.h"
#include "picture/jpeg_reader.h"
#include "picture/mpeg_encoder.h"

namespace zelmor {
namespace {

using testing::Rgb;

Rgb Scene(int x, int y) {
    return Rgb{std::uint8_t(128 + 100 * std::sin(x * 0.11)), std::uint8_t((x * y) & 0xFF),
               std::uint8_t(((x / 8 + y / 8) % 2) ? 220 : 30)};
}

// The search's rates against a stand-in encoder whose length is rate / 200.
struct Trace {
    std::vector<std::int32_t> rates;
    std::int32_t kept = 0;
};

Trace Search(std::int32_t budget, const std::function<std::int64_t(std::int32_t)>& length) {
    Trace trace;
    auto attempts = SearchBitRate(
        budget,
        [&](std::int32_t d) -> Result<std::int64_t> {
            trace.rates.push_back(d);
            return length(d);
        },
        [&](std::int32_t d, std::int64_t) { trace.kept = d; });
    EXPECT_TRUE(attempts.has_value());
    EXPECT_EQ(static_cast<std::size_t>(*attempts), trace.rates.size());
    return trace;
}

TEST(BitRateSearch, FirstAttemptFits) {
    const Trace t = Search(600000, [](std::int32_t d) { return d / 200; });
    EXPECT_EQ(t.rates, std::vector<std::int32_t>{100000000});
    EXPECT_EQ(t.kept, 100000000);
}

TEST(BitRateSearch, NothingFitsRunsTenHalvingsAndOneGrowingStep) {
    const Trace t = Search(100, [](std::int32_t d) { return d / 200 + 5000; });
    const std::vector<std::int32_t> want = {100000000, 50000000, 25000000, 12500000, 6250000, 3125000,
                                            1562500,   781250,   390625,   195312,   100097};
    EXPECT_EQ(t.rates, want);
    EXPECT_EQ(t.kept, 0);
}

TEST(BitRateSearch, GrowsBy11ThenBy1025AndStopsAtTheFirstMiss) {
    const Trace t = Search(40000, [](std::int32_t d) { return d / 200; });
    // Halving reaches 6250000 (31250 bytes); then x1.1 while more than 500 bytes remain.
    const std::vector<std::int32_t> want = {100000000, 50000000, 25000000, 12500000, 6250000, 6875000, 7562500,
                                            8318750};
    EXPECT_EQ(t.rates, want);
    EXPECT_EQ(t.kept, 7562500);
    // Within 50 bytes of the budget ends the search with that attempt.
    const Trace close = Search(34400, [](std::int32_t d) { return d / 200; });  // 34375 bytes at 6875000
    EXPECT_EQ(close.rates.back(), 6875000);
    EXPECT_EQ(close.kept, 6875000);
    const Trace slow = Search(31600, [](std::int32_t d) { return d / 200; });  // 350 left: x1.025
    EXPECT_EQ(slow.rates.back(), 6406249);  // 6250000 x 1.025 in double lies just under 6406250
    EXPECT_EQ(slow.kept, 6250000);
}

TEST(BitRateSearch, StepPastTheLargestRateEndsWithTheLastKept) {
    // Fits from 50000000 on, always far under the budget: x1.1 would pass 104857200.
    const Trace t = Search(1000000, [](std::int32_t d) { return d >= 100000000 ? 2000000 : 1000; });
    EXPECT_EQ(t.rates.back(), 97435855);
    EXPECT_EQ(t.kept, 97435855);
    for (std::int32_t d : t.rates) EXPECT_LE(d, kMaxMpegBitRate);
}

TEST(PictureFit, FitsABmpIntoTheBudgetAndTheStreamDecodes) {
    const auto bmp = testing::MakeBmpFile(150, 100, Scene);
    for (std::int32_t budget : {2000, 3500, 5000}) {
        std::vector<std::uint8_t> output(static_cast<std::size_t>(budget), 0);
        auto outcome = EncodePictureBytesToFit(budget, bmp, {96, 64}, output);
        ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
        EXPECT_LE(outcome->bytes, budget);
        EXPECT_GT(outcome->bytes, budget * 8 / 10) << budget;
        EXPECT_GT(outcome->attempts, 1);
        const auto decoded = testing::DecodeWithLibavcodec(ByteView(output).first(static_cast<std::size_t>(outcome->bytes)));
        EXPECT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.width, 96);
        EXPECT_EQ(decoded.height, 64);
    }
}

Rgb Smooth(int x, int y) { return Rgb{std::uint8_t(x * 4), std::uint8_t(y * 5), 128}; }

TEST(PictureFit, JpegDecodesLikeTheSameBmp) {
    const auto jpeg = testing::MakeJpegFile(64, 48, Smooth);
    auto bitmap = DecodeJpegFile(jpeg);
    ASSERT_TRUE(bitmap.has_value()) << bitmap.error().message;
    ASSERT_EQ(bitmap->width, 64);
    ASSERT_EQ(bitmap->height, 48);
    EXPECT_GT(testing::Psnr(bitmap->pixels, testing::MakeTestBitmap(64, 48, Smooth).pixels), 35.0);
    std::vector<std::uint8_t> output(4000);
    auto outcome = EncodePictureBytesToFit(4000, jpeg, {64, 48}, output);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_GT(outcome->bytes, 100);
}

// A photo-like picture: smooth shading, a disc, a band of fine texture and film grain.
Rgb Photo(int x, int y) {
    const double shade = 90 + 60 * std::sin(x * 0.013) * std::cos(y * 0.017);
    const bool disc = (x - 200) * (x - 200) + (y - 150) * (y - 150) < 90 * 90;
    const double texture = (y > 300 && y < 420) ? 40 * std::sin(x * 0.9 + y * 0.35) : 0;
    const unsigned hash = (static_cast<unsigned>(x) * 73856093u) ^ (static_cast<unsigned>(y) * 19349663u);
    const double grain = static_cast<double>((hash >> 7) % 17) - 8;
    const double v = shade + (disc ? 70 : 0) + texture + grain;
    auto c = [](double a) { return std::uint8_t(a < 0 ? 0 : a > 255 ? 255 : a); };
    return Rgb{c(v + 20), c(v), c(v * 0.7 + 40)};
}

// For the same budget the stream is never worse than the dead-zone encoder with the rate
// search alone gave (its luma PSNR, measured with libavcodec against the same planes, is
// the floor); it uses at least 99 % of the budget; and libmpeg2 decodes it to the same
// picture as libavcodec, within the rounding of their inverse transforms.
TEST(PictureFit, QualityFloorsFullBudgetAndTwoDecodersAgree) {
    struct Case {
        const char* name;
        Rgb (*colour)(int, int);
        std::int32_t width, height;
        PictureDimensions size;
        std::int32_t budget;
        double floor;  // the dead-zone encoder's PSNR-Y
    };
    // The fit weighs structure (SSIM) too and gives a little luma PSNR for it on the smooth
    // photo (0.07 to 0.15 dB): its floors are the dead-zone encoder's less 0.2 dB.
    const Case cases[] = {
        {"scene", Scene, 352, 288, {352, 288}, 20000, 22.10}, {"scene", Scene, 352, 288, {352, 288}, 30000, 24.92},
        {"photo", Photo, 720, 576, {720, 576}, 40000, 36.20}, {"photo", Photo, 720, 576, {720, 576}, 80000, 38.41},
        {"photo", Photo, 720, 576, {352, 288}, 20000, 43.65},
    };
    const bool haveMpeg2dec = !testing::RunCommand("command -v mpeg2dec").empty();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.budget));
        const auto bmp = testing::MakeBmpFile(c.width, c.height, c.colour);
        std::vector<std::uint8_t> output(static_cast<std::size_t>(c.budget));
        auto fit = EncodePictureBytesToFit(c.budget, bmp, c.size, output);
        ASSERT_TRUE(fit.has_value()) << fit.error().message;
        EXPECT_FALSE(LeavesBudgetUnused(fit->bytes, c.budget));
        EXPECT_FALSE(fit->finest);
        EXPECT_LE(fit->bytes, c.budget);
        const ByteView stream = ByteView(output).first(static_cast<std::size_t>(fit->bytes));
        const auto planes = PicturePlanes(bmp, c.size);
        ASSERT_TRUE(planes.has_value());
        const std::size_t luma = static_cast<std::size_t>(c.size.width) * static_cast<std::size_t>(c.size.height);
        const auto decoded = testing::DecodeWithLibavcodec(stream);
        ASSERT_TRUE(decoded.ok);
        EXPECT_GE(testing::Psnr(ByteView(*planes).first(luma), decoded.y), c.floor);
        if (!haveMpeg2dec) continue;
        const auto other = testing::DecodeWithMpeg2dec(stream);
        ASSERT_EQ(other.y.size(), luma) << "mpeg2dec did not decode the stream";
        int largest = 0;
        for (std::size_t i = 0; i < luma; ++i) largest = std::max(largest, std::abs(int{other.y[i]} - int{decoded.y[i]}));
        EXPECT_LE(largest, 1);
    }
    if (!haveMpeg2dec) GTEST_SKIP() << "mpeg2dec not installed: libmpeg2 not compared";
}

// Flat ground where blocking shows beside busy texture where it hides, with thin lines on the
// ground: the pictures for which the texture-weighted choice moves bytes between macroblocks.
Rgb FlatBesideBusy(int x, int y) {
    if (y >= 144) {
        const unsigned hash = (static_cast<unsigned>(x) * 73856093u) ^ (static_cast<unsigned>(y) * 19349663u);
        const int v = 128 + static_cast<int>((hash >> 7) % 97) - 48;
        return Rgb{std::uint8_t(v), std::uint8_t(255 - v), std::uint8_t((v + x) & 0xFF)};
    }
    if (x % 37 == 5 || y % 29 == 3) return Rgb{20, 20, 60};
    return Rgb{std::uint8_t(70 + x / 4), std::uint8_t(90 + y / 3), 150};
}

// The texture-weighted choice of scales and levels keeps the budget (and uses it), gives the
// same bytes for the same call, and libmpeg2 decodes its streams to the picture libavcodec
// decodes, every Y, Cb and Cr sample within the rounding of their inverse transforms (1).
// 3600 bytes fit no uniform scale finer than 23 (the weighing for coarse budgets); at 3000 not
// even that weighing's coarsest stream fits, and the first one's is taken.
TEST(PictureFit, WeightedChoiceKeepsTheBudgetRepeatsAndTwoDecodersAgree) {
    const auto bmp = testing::MakeBmpFile(352, 288, FlatBesideBusy);
    const bool haveMpeg2dec = !testing::RunCommand("command -v mpeg2dec").empty();
    for (std::int32_t budget : {3000, 3600, 6000, 12000, 24000}) {
        SCOPED_TRACE(budget);
        std::vector<std::uint8_t> first(static_cast<std::size_t>(budget)), second(first.size(), 0xA5);
        auto fit = EncodePictureBytesToFit(budget, bmp, {352, 288}, first);
        ASSERT_TRUE(fit.has_value()) << fit.error().message;
        EXPECT_LE(fit->bytes, budget);
        EXPECT_FALSE(LeavesBudgetUnused(fit->bytes, budget));
        auto again = EncodePictureBytesToFit(budget, bmp, {352, 288}, second);
        ASSERT_TRUE(again.has_value());
        ASSERT_EQ(again->bytes, fit->bytes);
        const ByteView stream = ByteView(first).first(static_cast<std::size_t>(fit->bytes));
        EXPECT_TRUE(std::equal(stream.begin(), stream.end(), second.begin()));
        const auto decoded = testing::DecodeWithLibavcodec(stream);
        ASSERT_TRUE(decoded.ok);
        if (!haveMpeg2dec) continue;
        const auto other = testing::DecodeWithMpeg2dec(stream);
        ASSERT_TRUE(other.ok) << "mpeg2dec did not decode the stream";
        const std::pair<const std::vector<std::uint8_t>*, const std::vector<std::uint8_t>*> planes[] = {
            {&decoded.y, &other.y}, {&decoded.cb, &other.cb}, {&decoded.cr, &other.cr}};
        for (const auto& [a, b] : planes) {
            ASSERT_EQ(a->size(), b->size());
            int largest = 0;
            for (std::size_t i = 0; i < a->size(); ++i) largest = std::max(largest, std::abs(int{(*a)[i]} - int{(*b)[i]}));
            EXPECT_LE(largest, 1);
        }
    }
    if (!haveMpeg2dec) GTEST_SKIP() << "mpeg2dec not installed: libmpeg2 not compared";
}

// A black box on white whose top edge crosses the middle of a block row: at the finest scale
// that edge's levels pass 255 and are cut (about 26 dB), so the fit that may put every
// macroblock at the finest scale still takes a coarser one there, with less error in fewer
// bytes, and the box comes out almost exactly as libavcodec decodes it.
TEST(PictureFit, AtTheFinestScaleACutEdgeTakesACoarserScale) {
    const auto bmp = testing::MakeBmpFile(176, 144, [](int x, int y) {
        const std::uint8_t v = x >= 20 && x < 140 && y >= 52 && y < 100 ? 0 : 255;
        return Rgb{v, v, v};
    });
    std::vector<std::uint8_t> output(20000);
    auto fit = EncodePictureBytesToFit(20000, bmp, {176, 144}, output);
    ASSERT_TRUE(fit.has_value()) << fit.error().message;
    EXPECT_TRUE(fit->finest);
    const auto planes = PicturePlanes(bmp, {176, 144});
    ASSERT_TRUE(planes.has_value());
    const auto decoded = testing::DecodeWithLibavcodec(ByteView(output).first(static_cast<std::size_t>(fit->bytes)));
    ASSERT_TRUE(decoded.ok);
    EXPECT_GT(testing::Psnr(ByteView(*planes).first(176 * 144), decoded.y), 50.0);
}

// Noise in every colour: the weighings that keep more texture make every scale's stream longer
// (46000 bytes fit no stream of the first one), yet the budget that the encoder weighing
// squared error alone met still fits, through the last resort, and its stream decodes.
TEST(PictureFit, ABudgetOnlyTheCoarsestStreamMeetsStillFits) {
    const auto bmp = testing::MakeBmpFile(720, 576, [](int x, int y) {
        const unsigned hash = (static_cast<unsigned>(x) * 2654435761u) ^ (static_cast<unsigned>(y) * 40503u * 65537u);
        return Rgb{std::uint8_t(hash >> 13), std::uint8_t(hash >> 5), std::uint8_t(hash >> 21)};
    });
    constexpr std::int32_t kBudget = 46000;
    std::vector<std::uint8_t> output(static_cast<std::size_t>(kBudget));
    auto fit = EncodePictureBytesToFit(kBudget, bmp, {720, 576}, output);
    ASSERT_TRUE(fit.has_value()) << fit.error().message;
    ASSERT_GT(fit->bytes, 0);
    EXPECT_LE(fit->bytes, kBudget);
    EXPECT_TRUE(testing::DecodeWithLibavcodec(ByteView(output).first(static_cast<std::size_t>(fit->bytes))).ok);
}

// A fit leaves more than a hundredth of the budget unused only when the picture is at its
// finest (every macroblock at the finest scale fits); the quality figure is that of the
// stream as shown, and grows with the budget.
TEST(PictureFit, ABudgetLeftUnusedMeansThePictureIsAtItsFinest) {
    struct Case {
        const char* name;
        Rgb (*colour)(int, int);
        std::int32_t budget;
        bool finest;
    };
    const Case cases[] = {
        {"flat", [](int, int) { return Rgb{40, 90, 200}; }, 20000, true},
        {"flat", [](int, int) { return Rgb{40, 90, 200}; }, 3000, true},
        {"scene", Scene, 2000, false},
        {"scene", Scene, 4000, false},
        {"scene", Scene, 200000, true},
    };
    double previous = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.budget));
        const auto bmp = testing::MakeBmpFile(96, 64, c.colour);
        std::vector<std::uint8_t> output(static_cast<std::size_t>(UsefulOutputBytes(c.budget, {96, 64})));
        auto fit = EncodePictureBytesToFit(c.budget, bmp, {96, 64}, output);
        ASSERT_TRUE(fit.has_value()) << fit.error().message;
        EXPECT_EQ(fit->finest, c.finest);
        EXPECT_EQ(LeavesBudgetUnused(fit->bytes, c.budget), c.finest) << fit->bytes;
        ASSERT_TRUE(fit->qualityKnown);
        if (c.colour != Scene) {
            EXPECT_GT(fit->rgbPsnr, 45.0);
        } else {
            EXPECT_GT(fit->rgbPsnr, previous);
            previous = fit->rgbPsnr;
        }
    }
}

TEST(PictureFit, BrokenInputIsAnErrorNotHalfAPicture) {
    const auto jpeg = testing::MakeJpegFile(64, 48, Scene);
    auto thirtyTwoBit = testing::MakeBmpFile(16, 16, Scene);
    thirtyTwoBit[28] = 32;
    std::vector<std::uint8_t> noFrame = jpeg;
    for (std::size_t i = 2; i + 1 < noFrame.size(); ++i)
        if (noFrame[i] == 0xFF && noFrame[i + 1] == 0xC0) noFrame[i + 1] = 0xCF;  // no frame the library knows
    const std::vector<std::vector<std::uint8_t>> inputs = {
        std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() * 2 / 3)),
        noFrame,
        {'B', 'M', 0, 0},
        {'h', 'e', 'l', 'l', 'o'},
        {},
        thirtyTwoBit,
    };
    std::vector<std::uint8_t> output(5000, 0x77);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        auto outcome = EncodePictureBytesToFit(5000, inputs[i], {32, 32}, output);
        EXPECT_FALSE(outcome.has_value()) << "input " << i;
    }
    EXPECT_TRUE(std::all_of(output.begin(), output.end(), [](std::uint8_t b) { return b == 0x77; }));
    EXPECT_FALSE(EncodePictureToFit(5000, "/nonexistent/picture.bmp", {32, 32}, output).has_value());
}

TEST(PictureFit, SizesTheStreamCannotCarryAreRefused) {
    const auto bmp = testing::MakeBmpFile(16, 16, Scene);
    std::vector<std::uint8_t> output(5000);
    for (PictureDimensions size : {PictureDimensions{0, 0}, PictureDimensions{0, 32}, PictureDimensions{33, 32},
                                   PictureDimensions{4096, 32}, PictureDimensions{32, 4000}}) {
        auto outcome = EncodePictureBytesToFit(5000, bmp, size, output);
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error().code, ErrorCode::InvalidArgument);
    }
    // An output shorter than the budget is refused before anything is written.
    EXPECT_FALSE(EncodePictureBytesToFit(5000, bmp, {32, 32}, MutableByteView(output).first(4999)).has_value());
}

TEST(PictureFit, Width720WithASmallBudgetIsEncodedAt352x288) {
    const auto bmp = testing::MakeBmpFile(64, 32, Scene);
    std::vector<std::uint8_t> output(25000);
    auto small = EncodePictureBytesToFit(24999, bmp, {720, 32}, output);
    ASSERT_TRUE(small.has_value());
    EXPECT_EQ(small->size.width, 352);
    EXPECT_EQ(small->size.height, 288);
    EXPECT_EQ(output[4], 352 >> 4);
    auto full = EncodePictureBytesToFit(25000, bmp, {720, 32}, output);
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->size.width, 720);
    EXPECT_EQ(full->size.height, 32);
    EXPECT_EQ(output[4], 720 >> 4);
}

}  // namespace
}  // namespace zelmor
