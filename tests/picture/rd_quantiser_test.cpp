/*
 * Checks the rate-distortion block quantiser against its scale range and its zero-price behaviour.
 * Scales outside kFinestScale..kCoarsestScale must be refused with InvalidArgument before any
 * level is written. Inside that range, a block whose coefficients are exact intra reconstructions
 * must come back with zero distortion and the original levels. Each case calls both overloads, the
 * one that fills a level array and the one that only reports cost, so the two are also held to
 * agree.
 */
#include "picture/rd_quantiser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <string>

#include "picture/mpeg_tables.h"

namespace zelmor {
namespace {

// Coefficients here are indexed in scan order, so a scan position i (0..63) goes through kZigzag
// to find its entry in the default intra matrix.
int WeightAtZigzag(int i) { return mpeg::kDefaultIntraMatrix[mpeg::kZigzag[static_cast<std::size_t>(i)]]; }

TEST(RdQuantiser, ScalesOutsideTheFieldAreRefused) {
    const std::array<float, 64> coefficient{0.0f, 900.0f, -300.0f};
    // Besides the values just outside the range, the int extremes check that the range test itself
    // cannot overflow.
    for (const int q : {INT_MIN, -1, 0, kCoarsestScale + 1, 255, INT_MAX}) {
        SCOPED_TRACE(std::to_string(q));
        std::array<std::int16_t, 64> levels;
        // Filling with 7 lets the check below see any write, since every level must still be 7
        // after a refusal.
        levels.fill(7);
        const auto result = QuantiseBlock(coefficient, q, 1.0f, levels);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().code, ErrorCode::InvalidArgument);
        EXPECT_TRUE(std::ranges::all_of(levels, [](std::int16_t v) { return v == 7; }))
            << "a refused scale writes no level";
        EXPECT_FALSE(QuantiseBlock(coefficient, q, 1.0f).has_value());
    }
}

// Without a bit price the trellis keeps, at every scale of the field, a coefficient that
// an MPEG-1 decoder reconstructs exactly: each scale's thresholds and steps are its own.
TEST(RdQuantiser, EveryScaleKeepsExactlyReconstructableLevels) {
    for (int q = kFinestScale; q <= kCoarsestScale; ++q) {
        SCOPED_TRACE("scale " + std::to_string(q));
        std::array<float, 64> coefficient{};
        // A negative level and the last position 63 test the sign handling and the end of the
        // scan.
        const std::array<std::pair<int, int>, 3> placed{{{1, 3}, {9, -1}, {63, 2}}};
        for (const auto& [position, level] : placed) {
            // The magnitude is reconstructed and then given the level's sign, so the coefficient
            // is exactly what a decoder would rebuild for that level.
            const int magnitude = ReconstructIntra(level < 0 ? -level : level, q, WeightAtZigzag(position));
            coefficient[static_cast<std::size_t>(position)] = static_cast<float>(level < 0 ? -magnitude : magnitude);
        }
        std::array<std::int16_t, 64> levels;
        // With 99 in every slot, the levels can only equal expected if all 64 entries, zeros
        // included, are written.
        levels.fill(99);
        const auto result = QuantiseBlock(coefficient, q, 0.0f, levels);
        ASSERT_TRUE(result.has_value());
        EXPECT_FLOAT_EQ(result->distortion, 0.0f);
        std::array<std::int16_t, 64> expected{};
        for (const auto& [position, level] : placed) expected[static_cast<std::size_t>(position)] = static_cast<std::int16_t>(level);
        EXPECT_EQ(levels, expected);
        const auto costOnly = QuantiseBlock(coefficient, q, 0.0f);
        ASSERT_TRUE(costOnly.has_value());
        EXPECT_EQ(costOnly->bits, result->bits);
    }
}

}  // namespace
}  // namespace zelmor
