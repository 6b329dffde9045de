#include "picture/rd_quantiser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "picture/mpeg_bits.h"
#include "picture/mpeg_tables.h"

namespace zelmor {
namespace {

constexpr int kMaxLevel = 255;
constexpr int kEndOfBlockBits = static_cast<int>(CountBits([](BitCounter& c) { PutEndOfBlock(c); }));
// lambda = kLambdaPerSquaredScale x q^2: the quantiser step of an average AC weight is
// about 3 q, and a step s trades about 0.11 s^2 of squared error per bit at high rates.
// Tuned on the picture benchmark (the photos and budgets of bench/picture_fit.sh).
// (0.75 to 1 measured best; 0.5 and 1.25 lose 0.05 dB, 2 loses 0.4 dB).
constexpr float kLambdaPerSquaredScale = 0.8f;

struct CodeBits {
    std::uint8_t bits[64][kMaxLevel + 1];  // by run and level magnitude; [run][0] unused
    CodeBits() {
        for (int run = 0; run < 64; ++run) {
            bits[run][0] = 0;
            for (int level = 1; level <= kMaxLevel; ++level) bits[run][level] = static_cast<std::uint8_t>(IntraAcBits(run, level));
        }
    }
};

const CodeBits& Bits() {
    static const CodeBits table;
    return table;
}

int WeightAt(int zigzagIndex) { return mpeg::kDefaultIntraMatrix[mpeg::kZigzag[zigzagIndex]]; }

// Per scale and zigzag position: the magnitude at or below which level 1 is no closer than
// zero (only zero is a candidate), and 8 / (q w), which estimates the level below a magnitude.
// Rows by scale - kFinestScale: every row is filled.
struct ScaleSteps {
    static constexpr int kRows = kCoarsestScale - kFinestScale + 1;
    float zeroBelow[kRows][64];
    float inverseStep[kRows][64];
    ScaleSteps() {
        for (int q = kFinestScale; q <= kCoarsestScale; ++q)
            for (int i = 0; i < 64; ++i) {
                zeroBelow[q - kFinestScale][i] = static_cast<float>(ReconstructIntra(1, q, WeightAt(i))) / 2.0f;
                inverseStep[q - kFinestScale][i] = 8.0f / static_cast<float>(q * WeightAt(i));
            }
    }
};

const ScaleSteps& Steps() {
    static const ScaleSteps steps;
    return steps;
}

}  // namespace

float LambdaOfScale(int q) { return kLambdaPerSquaredScale * static_cast<float>(q * q); }

int ReconstructIntra(int level, int q, int w) {
    if (level == 0) return 0;
    int value = (2 * level * q * w) / 16;
    if ((value & 1) == 0) value -= 1;
    return std::min(value, 2047);
}

int IntraAcBits(int run, int level) {
    return static_cast<int>(CountBits([&](BitCounter& c) { PutAc(c, run, level); }));
}

namespace {

// T[i] is the cost of the best coding that ends with a non-zero level at position i,
// less the cost of leaving positions 1..i all zero. A position whose cost is not below
// every later survivor's is dropped (longer runs never cost fewer bits for the same level
// in the intra table but for a few 1-bit cases, which this ignores, as encoders commonly do).
Result<QuantisedBlock> Quantise(std::span<const float, 64> coefficient, int q, float lambda,
                                std::optional<std::span<std::int16_t, 64>> levels) {
    if (q < kFinestScale || q > kCoarsestScale)
        return Fail(ErrorCode::InvalidArgument, "量化级超出范围: " + std::to_string(q));
    const CodeBits& table = Bits();
    const float* zeroBelow = Steps().zeroBelow[q - kFinestScale];
    const float* inverseStep = Steps().inverseStep[q - kFinestScale];
    float magnitudes[64];
    float zeroDistortion = 0;
    int end = 0;  // last position with a non-zero candidate
    for (int i = 1; i < 64; ++i) {
        magnitudes[i] = std::fabs(coefficient[i]);
        zeroDistortion += magnitudes[i] * magnitudes[i];
        if (magnitudes[i] > zeroBelow[i]) end = i;
    }
    float cost[64];
    float gainAt[64];         // zero distortion less the chosen level's distortion
    std::int16_t chosen[64];  // level magnitude chosen at the position
    std::int8_t previous[64];
    int survivors[64];
    int survivorCount = 1;
    survivors[0] = 0;
    cost[0] = 0;
    for (int i = 1; i <= end; ++i) {
        const float magnitude = magnitudes[i];
        if (magnitude <= zeroBelow[i]) continue;
        const float zero = magnitude * magnitude;
        const int w = WeightAt(i);
        int low = std::min(kMaxLevel, static_cast<int>(magnitude * inverseStep[i]));
        while (low > 0 && static_cast<float>(ReconstructIntra(low, q, w)) > magnitude) --low;
        while (low < kMaxLevel && static_cast<float>(ReconstructIntra(low + 1, q, w)) <= magnitude) ++low;
        int candidate[2];
        float distortion[2];
        int count = 0;
        if (low >= 1) {
            const float error = magnitude - static_cast<float>(ReconstructIntra(low, q, w));
            candidate[count] = low;
            distortion[count++] = error * error;
        }
        if (low < kMaxLevel) {
            const float error = static_cast<float>(ReconstructIntra(low + 1, q, w)) - magnitude;
            if (error * error < zero) {
                candidate[count] = low + 1;
                distortion[count++] = error * error;
            }
        }
        if (count == 0) continue;
        float best = std::numeric_limits<float>::infinity();
        int bestFrom = 0, bestLevel = 0;
        float bestDistortion = 0;
        for (int c = 0; c < count; ++c) {
            const int level = candidate[c];
            const float local = distortion[c] - zero;
            for (int s = 0; s < survivorCount; ++s) {
                const int from = survivors[s];
                const float total = cost[from] + local + lambda * static_cast<float>(table.bits[i - from - 1][level]);
                if (total < best) {
                    best = total;
                    bestFrom = from;
                    bestLevel = level;
                    bestDistortion = distortion[c];
                }
            }
        }
        cost[i] = best;
        previous[i] = static_cast<std::int8_t>(bestFrom);
        chosen[i] = static_cast<std::int16_t>(bestLevel);
        gainAt[i] = zero - bestDistortion;
        while (survivorCount > 0 && cost[survivors[survivorCount - 1]] > best) --survivorCount;
        survivors[survivorCount++] = i;
    }
    int last = 0;
    float bestEnd = 0;
    for (int s = 0; s < survivorCount; ++s)
        if (cost[survivors[s]] < bestEnd) {
            bestEnd = cost[survivors[s]];
            last = survivors[s];
        }
    QuantisedBlock result;
    result.bits = kEndOfBlockBits;
    result.distortion = zeroDistortion;
    if (levels) std::fill(levels->begin(), levels->end(), std::int16_t{0});
    for (int i = last; i > 0; i = previous[i]) {
        const int from = previous[i];
        result.bits += table.bits[i - from - 1][chosen[i]];
        result.distortion -= gainAt[i];
        if (levels) (*levels)[i] = static_cast<std::int16_t>(coefficient[i] < 0 ? -chosen[i] : chosen[i]);
    }
    result.distortion = std::max(result.distortion, 0.0f);
    return result;
}

}  // namespace

Result<QuantisedBlock> QuantiseBlock(std::span<const float, 64> coefficient, int q, float lambda) {
    return Quantise(coefficient, q, lambda, std::nullopt);
}

Result<QuantisedBlock> QuantiseBlock(std::span<const float, 64> coefficient, int q, float lambda,
                                     std::span<std::int16_t, 64> levels) {
    return Quantise(coefficient, q, lambda, levels);
}

}  // namespace zelmor
