#pragma once
// Rate-distortion quantisation of one intra block: the levels (and the position of the
// last one, before the end-of-block code) that minimise distortion + lambda x bits with
// the intra variable-length codes of ISO/IEC 11172-2, found by a trellis over the runs.
#include <cstdint>
#include <span>

#include "common/error.h"

namespace zelmor {

// Finest and coarsest quantiser scale of the stream's 5-bit field.
inline constexpr int kFinestScale = 1;
inline constexpr int kCoarsestScale = 31;

// The lambda a block quantised at scale q is given: distortion (squared sample error)
// traded against bits in proportion to the square of the quantiser step.
[[nodiscard]] float LambdaOfScale(int q);

struct QuantisedBlock {
    float distortion = 0;     // squared error of the 63 AC coefficients after reconstruction
    std::uint32_t bits = 0;   // AC codes (escape included) and the end-of-block code
};

// coefficient: 64 transform coefficients in zigzag order ([0], the DC, is not used);
// q: kFinestScale to kCoarsestScale, else InvalidArgument. The same inputs always give the
// same levels; the second form also writes them (zigzag order, -255 to 255, [0] = 0).
[[nodiscard]] Result<QuantisedBlock> QuantiseBlock(std::span<const float, 64> coefficient, int q, float lambda);
[[nodiscard]] Result<QuantisedBlock> QuantiseBlock(std::span<const float, 64> coefficient, int q, float lambda,
                                                   std::span<std::int16_t, 64> levels);

// The odd reconstruction an MPEG-1 decoder makes of intra level magnitude `level` at
// scale q with matrix weight w (at most 2047).
[[nodiscard]] int ReconstructIntra(int level, int q, int w);

// Bits of the code of (run, level) in an intra block, its sign bit or the escape included.
[[nodiscard]] int IntraAcBits(int run, int level);

}  // namespace zelmor
