#include "picture/mpeg_encoder.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "picture/colour_convert.h"
#include "picture/mpeg_bits.h"
#include "picture/mpeg_tables.h"
#include "picture/rd_quantiser.h"
#include "picture/resample.h"

namespace zelmor {
namespace {

constexpr std::uint32_t kSequenceHeaderCode = 0x1B3;
constexpr std::uint32_t kUserDataCode = 0x1B2;
constexpr std::uint32_t kGroupCode = 0x1B8;
constexpr std::uint32_t kSequenceEndCode = 0x1B7;
// Bits of a slice before its macroblocks.
constexpr std::int64_t kSliceHeaderBits = CountBits([](BitCounter& c) { PutSliceHeader(c, 0, kFinestScale); });
// Bits of a macroblock's header that keeps the scale, and the extra bits of one that changes it.
constexpr std::int64_t kMacroblockHeaderBits = CountBits([](BitCounter& c) { PutMacroblockHeader(c, false, kFinestScale); });
constexpr std::int64_t kScaleChangeBits =
    CountBits([](BitCounter& c) { PutMacroblockHeader(c, true, kFinestScale); }) - kMacroblockHeaderBits;
// Bisection steps on the logarithm of lambda: the range spans at most a factor of 64 000,
// so 24 steps leave a ratio of about 1.0007 between the last two lambdas.
constexpr int kLambdaSteps = 24;
// More bits than any stream within the limits holds, yet six of them sum within 32 bits.
constexpr std::uint32_t kUnaffordableBlockBits = 1u << 28;

// Separable 8x8 forward transform with the standard's scaling (a flat block of value v
// gives a DC of 8 v).
// basis[u][x] = (u == 0 ? sqrt(1/8) : 1/2) cos((2x + 1) u pi / 16), as literals: a C library's
// cos may differ from another's in the last bit, and the streams must not (the page's core
// and the native tool write the same bytes).
inline constexpr double kTransformBasis[8][8] = {
    {0.3535533905932738, 0.3535533905932738, 0.3535533905932738, 0.3535533905932738, 0.3535533905932738, 0.3535533905932738, 0.3535533905932738, 0.3535533905932738},
    {0.4903926402016152, 0.4157348061512726, 0.27778511650980114, 0.09754516100806417, -0.0975451610080641, -0.277785116509801, -0.4157348061512727, -0.4903926402016152},
    {0.46193976625564337, 0.19134171618254492, -0.19134171618254486, -0.46193976625564337, -0.4619397662556434, -0.19134171618254517, 0.191341716182545, 0.46193976625564326},
    {0.4157348061512726, -0.0975451610080641, -0.4903926402016152, -0.2777851165098011, 0.2777851165098009, 0.4903926402016152, 0.09754516100806439, -0.41573480615127256},
    {0.3535533905932738, -0.35355339059327373, -0.35355339059327384, 0.3535533905932737, 0.35355339059327384, -0.35355339059327334, -0.35355339059327356, 0.3535533905932733},
    {0.27778511650980114, -0.4903926402016152, 0.09754516100806415, 0.41573480615127273, -0.41573480615127256, -0.09754516100806401, 0.4903926402016153, -0.27778511650980076},
    {0.19134171618254492, -0.4619397662556434, 0.46193976625564326, -0.19134171618254495, -0.19134171618254528, 0.46193976625564337, -0.4619397662556432, 0.19134171618254478},
    {0.09754516100806417, -0.2777851165098011, 0.41573480615127273, -0.4903926402016153, 0.4903926402016152, -0.4157348061512725, 0.27778511650980076, -0.09754516100806429},
};

class ForwardTransform {
public:
    void Run(const double (&in)[64], double (&out)[64]) const {
        double rows[64];
        for (int y = 0; y < 8; ++y)
            for (int u = 0; u < 8; ++u) {
                double sum = 0;
                for (int x = 0; x < 8; ++x) sum += kTransformBasis[u][x] * in[y * 8 + x];
                rows[y * 8 + u] = sum;
            }
        for (int u = 0; u < 8; ++u)
            for (int v = 0; v < 8; ++v) {
                double sum = 0;
                for (int y = 0; y < 8; ++y) sum += kTransformBasis[v][y] * rows[y * 8 + u];
                out[v * 8 + u] = sum;
            }
    }
};

struct PlaneView {
    const std::uint8_t* data;
    std::int32_t width, height;
    // Samples outside the plane repeat its last row and column.
    double At(std::int32_t row, std::int32_t column) const {
        return data[static_cast<std::int64_t>(std::min(row, height - 1)) * width + std::min(column, width - 1)];
    }
};

void WriteAc(BitWriter& out, const std::int16_t (&levels)[64]) {
    int run = 0;
    for (int i = 1; i < 64; ++i) {
        if (levels[i] == 0) {
            ++run;
            continue;
        }
        PutAc(out, run, levels[i]);
        run = 0;
    }
    PutEndOfBlock(out);
}

// Weight of a chroma sample's squared error against a luma sample's in every choice of
// levels and scales, so that the choices minimise the error of the red, green and blue
// samples a viewer sees. The decoder's conversion (y = 76309 (Y - 16), cbu 132201,
// cgu 25675, crv 104597, cgv 53279) puts an error e of Y into all three colours at
// 76309 e each, and an error of Cb or Cr into the four pixels that share the sample:
// 4 (132201^2 + 25675^2) / (3 x 76309^2) = 4.15 for Cb, 4 (104597^2 + 53279^2) / (3 x 76309^2)
// = 3.16 for Cr. (Measured on the picture benchmark's RGB PSNR: about +0.4 dB over weighting
// chroma at half, and as good as or better than 1 and 2.)
constexpr float kCbWeight = 4.15f, kCrWeight = 3.16f;

float ColourWeight(int block) { return block < 4 ? 1.0f : (block == 4 ? kCbWeight : kCrWeight); }

// C2 / 2 of SSIM (C2 = (0.03 x 255)^2), so that the weight follows SSIM's loss in flat areas.
constexpr double kStructureFloor = 0.03 * 255 * 0.03 * 255 / 2;
// A chroma block's variance counted into the red, green and blue samples it colours (R and B
// take Cr and Cb at 1.4 and 1.77 times the luma's scale, G less; 2 is their rough square).
constexpr double kChromaTexture = 2.0;

// The eye (and SSIM, which models it) forgives an error in proportion to the texture around
// it: to first order a window loses e^2 / (2 variance + C2) of SSIM for a mean squared error
// e^2. Weighing each block's squared error by (variance + C2 / 2)^-1/2 moves bytes from busy
// blocks, where they buy little structure, to flat ones, where blocking and ringing show; the
// exponent 1 would chase SSIM alone and lose squared error (RGB PSNR) where the two pull apart.
// Measured on the picture benchmark, with the weighings below: 5/8 puts SSIM at or above
// ffmpeg's best at 33 of 36 points against 30 for 1/2, for 0.04 dB of the mean RGB PSNR gain;
// weights from each block's own 8x8 variance instead of the windows around it lost 2.7 dB and
// 0.01 of SSIM on flat shapes, whose edge blocks then gave their ringing up for the flat ground.
// sqrt only (v^-5/8 = 1 / (v^1/2 v^1/8)): it is exact in every C library, so every platform
// computes the same weights.
double StructureWeight(double variance) {
    const double root = std::sqrt(variance + kStructureFloor);
    return 1.0 / (root * std::sqrt(std::sqrt(root)));
}

// The variance of a block's samples from its transform (orthonormal: the AC energy / 64).
double BlockVariance(const float (&coefficient)[64]) {
    double energy = 0;
    for (int i = 1; i < 64; ++i) energy += static_cast<double>(coefficient[i]) * coefficient[i];
    return energy / 64.0;
}

// The luma plane, padded to whole macroblocks, in cells of 4x4 samples: each cell's sum and
// sum of squares (whole numbers, exact in double), from which the variance of any 8x8 window
// on the 4-sample grid follows.
class WindowGrid {
public:
    WindowGrid(const PlaneView& luma, std::int32_t mbWidth, std::int32_t mbHeight)
        : columns_(mbWidth * 4), rows_(mbHeight * 4),
          sum_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_)), squares_(sum_.size()) {
        for (std::int32_t y = 0; y < rows_ * 4; ++y)
            for (std::int32_t x = 0; x < columns_ * 4; ++x) {
                const double v = luma.At(y, x);
                const std::size_t cell = Cell(x / 4, y / 4);
                sum_[cell] += v;
                squares_[cell] += v * v;
            }
    }
    // The weighted mean, over the 8x8 windows on the 4-sample grid that overlap the 8x8 block
    // whose top left cell is (x, y), of weight(window variance): each window counted by the
    // samples it shares with the block. Windows past the padded plane are left out.
    template <typename Weight>
    double Around(std::int32_t x, std::int32_t y, const Weight& weight) const {
        static constexpr double kShare[3] = {1, 2, 1};
        double total = 0, shares = 0;
        for (int dy = 0; dy < 3; ++dy)
            for (int dx = 0; dx < 3; ++dx) {
                const std::int32_t wx = x + dx - 1, wy = y + dy - 1;
                if (wx < 0 || wy < 0 || wx + 1 >= columns_ || wy + 1 >= rows_) continue;
                double sum = 0, squares = 0;
                for (int c = 0; c < 4; ++c) {
                    sum += sum_[Cell(wx + c % 2, wy + c / 2)];
                    squares += squares_[Cell(wx + c % 2, wy + c / 2)];
                }
                const double share = kShare[dx] * kShare[dy];
                total += share * weight((64.0 * squares - sum * sum) / 4096.0);
                shares += share;
            }
        return total / shares;
    }

private:
    std::size_t Cell(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(x);
    }
    std::int32_t columns_, rows_;
    std::vector<double> sum_, squares_;
};

// How a block's squared error is weighed in every choice of levels and scales: the share of
// the structure weight in a blend with plain squared error, and a factor on the chroma's
// colour weight. SSIM, which takes the red, green and blue planes alike, is lost more by a
// luma error (which reaches all three) than the chroma's weights for squared error say, so
// chroma counts at less than its colour weight. A picture whose budget fits no uniform scale
// finer than kCoarseScale takes the second weighing, nearer plain squared error: there even the
// flat areas are coarse, and bytes moved to them leave the edges starved (thin lines and fine
// print at 30000 bytes: 0.3 to 0.4 dB below ffmpeg's RGB PSNR with the first weighing).
// Both trade error for bits at less than the lambda of the scale (more coefficients kept,
// less texture smoothed away).
// Measured on the picture benchmark (36 points): the first weighing alone puts RGB PSNR below
// ffmpeg's at 2 points; the second alone leaves SSIM below at 5 more; the first at the full
// lambda leaves the mean RGB PSNR gain 0.02 dB and the mean SSIM gain 0.0002 lower. The
// second's figures hold RGB PSNR at thin lines at 30000 bytes (within 0.01 dB of ffmpeg's best,
// SSIM 0.004 below); those that put SSIM above there put RGB PSNR below, and where the two
// pull apart the error is kept at least as low as ffmpeg's.
struct Weighing {
    float structureShare;
    float chroma;
    float lambda;  // factor on the lambda of the scale in the choice of levels
};
// The third is the last resort where not even the first one's coarsest stream fits: the second
// at the full lambda drops more coefficients, so every budget the encoder met before the
// weighings were tuned for SSIM still fits (the least budget that fits a 720x576 picture of
// noise: 31614 bytes then, 34417 with the first weighing, 31614 with the third; the bench's
// photos and logos need less than before).
constexpr Weighing kWeighings[3] = {{0.95f, 0.7f, 0.875f}, {0.6f, 0.55f, 0.9f}, {0.6f, 0.55f, 1.0f}};
constexpr int kCoarseScale = 20;
constexpr int kCoarseWeighing = 1, kLastResort = 2;

float BlockWeight(const MpegIntraPicture::Block& block, int b, int weighing) {
    const Weighing& w = kWeighings[weighing];
    const float chroma = b < 4 ? 1.0f : w.chroma;
    return ColourWeight(b) * chroma * (1.0f - w.structureShare + w.structureShare * block.structure);
}

// Lambda of a block at scale q: the lower the block's weight, the more error is worth a bit.
float BlockLambda(const MpegIntraPicture::Block& block, int b, int q, int weighing) {
    return kWeighings[weighing].lambda * LambdaOfScale(q) / BlockWeight(block, b, weighing);
}

std::int64_t BytesOfBits(std::int64_t bits) { return (bits + 7) / 8; }

}  // namespace

std::int64_t MaxMpegStreamBytes(std::int32_t width, std::int32_t height) {
    const std::int64_t rows = (std::int64_t{height} + 15) / 16, columns = (std::int64_t{width} + 15) / 16;
    constexpr std::int64_t kLongestDcBits = 8 + 8, kLongestEscapeBits = 6 + 6 + 16;
    constexpr std::int64_t kMacroblockBits =
        kMacroblockHeaderBits + kScaleChangeBits + 6 * (kLongestDcBits + 63 * kLongestEscapeBits + 2);
    return kStreamHeaderBytes + 4 + rows * (BytesOfBits(kSliceHeaderBits) + 1) + BytesOfBits(rows * columns * kMacroblockBits) + rows;
}

Status CheckMpegPictureSize(std::int32_t width, std::int32_t height) {
    if (width < 2 || height < 2 || width > kMaxPictureSide || height > kMaxPictureSide || width % 2 != 0 ||
        height % 2 != 0 || height > kMaxMpegHeight)
        return Fail(ErrorCode::InvalidArgument,
                    "画面尺寸无法编码: " + std::to_string(width) + "x" + std::to_string(height) +
                        " (宽和高须为 2 到 4095 之间的偶数, 高不超过 " + std::to_string(kMaxMpegHeight) + ")");
    return {};
}

Status CheckMpegBitRate(std::int32_t rate) {
    if (rate < 1 || rate > kMaxMpegBitRate)
        return Fail(ErrorCode::InvalidArgument, "码率超出范围: " + std::to_string(rate));
    return {};
}

Result<MpegIntraPicture> MpegIntraPicture::Analyse(ByteView y, ByteView cb, ByteView cr, std::int32_t width,
                                                   std::int32_t height) {
    if (auto s = CheckMpegPictureSize(width, height); !s) return unexpected(s.error());
    const std::int64_t lumaBytes = std::int64_t{width} * height, chromaBytes = lumaBytes / 4;
    if (static_cast<std::int64_t>(y.size()) < lumaBytes || static_cast<std::int64_t>(cb.size()) < chromaBytes ||
        static_cast<std::int64_t>(cr.size()) < chromaBytes)
        return Fail(ErrorCode::InvalidArgument, "YUV 平面太小");
    MpegIntraPicture picture;
    picture.width_ = width;
    picture.height_ = height;
    picture.mbWidth_ = (width + 15) / 16;
    picture.mbHeight_ = (height + 15) / 16;
    const std::int64_t macroblocks = std::int64_t{picture.mbWidth_} * picture.mbHeight_;
    picture.blocks_.resize(static_cast<std::size_t>(macroblocks * 6));
    picture.dcBits_.assign(static_cast<std::size_t>(macroblocks), 0);
    for (auto& layers : picture.layers_) layers.resize(kScales);

    const PlaneView planes[3] = {{y.data(), width, height}, {cb.data(), width / 2, height / 2},
                                 {cr.data(), width / 2, height / 2}};
    const ForwardTransform transform;
    for (std::int32_t row = 0; row < picture.mbHeight_; ++row) {
        int predictor[3] = {128, 128, 128};
        for (std::int32_t column = 0; column < picture.mbWidth_; ++column) {
            const std::int64_t mb = std::int64_t{row} * picture.mbWidth_ + column;
            for (int b = 0; b < 6; ++b) {
                const int component = b < 4 ? 0 : b - 3;
                const PlaneView& plane = planes[component];
                const std::int32_t top = component == 0 ? row * 16 + (b / 2) * 8 : row * 8;
                const std::int32_t left = component == 0 ? column * 16 + (b % 2) * 8 : column * 8;
                double samples[64], coefficients[64];
                for (int i = 0; i < 64; ++i) samples[i] = plane.At(top + i / 8, left + i % 8);
                transform.Run(samples, coefficients);
                Block& block = picture.blocks_[static_cast<std::size_t>(mb * 6 + b)];
                for (int i = 0; i < 64; ++i) block.coefficient[i] = static_cast<float>(coefficients[mpeg::kZigzag[i]]);
                const int dc = std::clamp(static_cast<int>(std::lround(coefficients[0] / 8.0)), 0, 255);
                block.dc = static_cast<std::uint8_t>(dc);
                const int difference = dc - predictor[component];
                block.dcBits = static_cast<std::uint8_t>(CountBits([&](BitCounter& c) { PutDc(c, difference, component == 0); }));
                predictor[component] = dc;
                picture.dcBits_[static_cast<std::size_t>(mb)] += block.dcBits;
            }
        }
    }
    picture.WeighBlocks(y);
    return picture;
}

// Each block's structure weight relative to the picture's mean luma structure weight (so that
// the lambdas of the scales keep their meaning), blended into its weight by BlockWeight. A block's
// structure weight is that of the 8x8 windows (SSIM's) around it, so that a block beside a flat
// area, where its ringing shows, weighs more than one inside texture. A chroma block's texture is
// that of the red, green and blue samples it colours: each window of its macroblock with the
// block's own variance added.
void MpegIntraPicture::WeighBlocks(ByteView luma) {
    const WindowGrid grid({luma.data(), width_, height_}, mbWidth_, mbHeight_);
    const std::size_t macroblocks = blocks_.size() / 6;
    std::vector<double> structure(blocks_.size());
    double sum = 0;
    for (std::size_t mb = 0; mb < macroblocks; ++mb) {
        const auto x = static_cast<std::int32_t>(mb % static_cast<std::size_t>(mbWidth_)) * 4;
        const auto y = static_cast<std::int32_t>(mb / static_cast<std::size_t>(mbWidth_)) * 4;
        for (int b = 0; b < 4; ++b) {
            structure[mb * 6 + static_cast<std::size_t>(b)] = grid.Around(x + (b % 2) * 2, y + (b / 2) * 2, StructureWeight);
            sum += structure[mb * 6 + static_cast<std::size_t>(b)];
        }
        for (int b = 4; b < 6; ++b) {
            const double own = kChromaTexture * BlockVariance(blocks_[mb * 6 + static_cast<std::size_t>(b)].coefficient);
            double weight = 0;
            for (int l = 0; l < 4; ++l)
                weight += grid.Around(x + (l % 2) * 2, y + (l / 2) * 2,
                                      [own](double variance) { return StructureWeight(variance + own); }) / 4.0;
            structure[mb * 6 + static_cast<std::size_t>(b)] = weight;
        }
    }
    // No block's structure weight falls below a quarter of the mean: text and thin lines on a
    // flat ground would otherwise give their own edges up for the ground (on the benchmark's
    // text logo at 30000 bytes: 0.4 dB below ffmpeg's RGB PSNR without that floor, 0.8 dB above
    // with it).
    constexpr double kLeastStructure = 0.25;
    const double mean = sum / static_cast<double>(macroblocks * 4);
    for (std::size_t i = 0; i < blocks_.size(); ++i)
        blocks_[i].structure = static_cast<float>(std::max(structure[i] / mean, kLeastStructure));
}

Result<MpegIntraPicture> MpegIntraPicture::Analyse(ByteView planes, std::int32_t width, std::int32_t height) {
    if (auto s = CheckMpegPictureSize(width, height); !s) return unexpected(s.error());
    const auto split = SplitYuvPlanes(planes, width, height);
    if (!split) return Fail(ErrorCode::InvalidArgument, "YUV 平面太小");
    return Analyse(split->y, split->cb, split->cr, width, height);
}

const MpegIntraPicture::Layer& MpegIntraPicture::LayerOf(int q, int weighing) const {
    Layer& layer = layers_[weighing][static_cast<std::size_t>(q - 1)];
    if (!layer.bits.empty()) return layer;
    const std::size_t macroblocks = blocks_.size() / 6;
    layer.bits.assign(macroblocks, 0);
    layer.distortion.assign(macroblocks, 0.0f);
    for (std::size_t mb = 0; mb < macroblocks; ++mb)
        for (int b = 0; b < 6; ++b) {
            const Block& block = blocks_[mb * 6 + static_cast<std::size_t>(b)];
            const auto result = QuantiseBlock(block.coefficient, q, BlockLambda(block, b, q, weighing));
            // Only a scale outside the stream's field fails: its layer then costs more bits
            // than any plan affords, so no plan takes it.
            layer.bits[mb] += result ? result->bits : kUnaffordableBlockBits;
            layer.distortion[mb] += result ? result->distortion * BlockWeight(block, b, weighing) : 0.0f;
        }
    return layer;
}

// Bits of one slice whose macroblocks take the given scales (before padding).
std::int64_t MpegIntraPicture::RowBits(std::int32_t row, const std::uint8_t* scales, int weighing) const {
    const std::int64_t first = std::int64_t{row} * mbWidth_;
    std::int64_t bits = kSliceHeaderBits;
    int current = scales[0];
    for (std::int32_t column = 0; column < mbWidth_; ++column) {
        const auto mb = static_cast<std::size_t>(first + column);
        const int q = scales[column];
        bits += kMacroblockHeaderBits + (q != current ? kScaleChangeBits : 0) + dcBits_[mb] + LayerOf(q, weighing).bits[mb];
        current = q;
    }
    return bits;
}

std::int64_t MpegIntraPicture::StreamBytes(const std::vector<std::uint8_t>& scales, int weighing) const {
    std::int64_t bytes = kStreamHeaderBytes + 4;
    for (std::int32_t row = 0; row < mbHeight_; ++row)
        bytes += BytesOfBits(RowBits(row, scales.data() + static_cast<std::size_t>(row) * mbWidth_, weighing));
    return bytes;
}

double MpegIntraPicture::Distortion(const std::vector<std::uint8_t>& scales, int weighing) const {
    double distortion = 0;
    for (std::size_t mb = 0; mb < scales.size(); ++mb) distortion += LayerOf(scales[mb], weighing).distortion[mb];
    return distortion;
}

MpegIntraPicture::Plan MpegIntraPicture::Uniform(int q, int weighing) const {
    Plan plan;
    plan.scales.assign(blocks_.size() / 6, static_cast<std::uint8_t>(q));
    plan.bytes = StreamBytes(plan.scales, weighing);
    plan.distortion = Distortion(plan.scales, weighing);
    plan.weighing = weighing;
    return plan;
}

// Each slice's scales for one lambda: per row, the scales from finest to coarsest that
// minimise the sum of distortion + lambda x bits, a change of scale costing its 6 bits
// (the slice header states the first macroblock's scale for free).
MpegIntraPicture::Plan MpegIntraPicture::PlanFor(float lambda, int finest, int coarsest, int weighing) const {
    const int count = coarsest - finest + 1;
    std::vector<const Layer*> layers;
    for (int q = finest; q <= coarsest; ++q) layers.push_back(&LayerOf(q, weighing));
    Plan plan;
    plan.scales.resize(blocks_.size() / 6);
    std::vector<double> cost(static_cast<std::size_t>(count)), next(static_cast<std::size_t>(count));
    // Per macroblock and scale: whether the best path to it changed scale there, and from where.
    std::vector<std::uint8_t> changed(static_cast<std::size_t>(mbWidth_) * static_cast<std::size_t>(count));
    std::vector<std::uint8_t> cheapest(static_cast<std::size_t>(mbWidth_));
    const double changeCost = static_cast<double>(lambda) * kScaleChangeBits;
    for (std::int32_t row = 0; row < mbHeight_; ++row) {
        const std::size_t first = static_cast<std::size_t>(row) * static_cast<std::size_t>(mbWidth_);
        for (std::int32_t column = 0; column < mbWidth_; ++column) {
            const std::size_t mb = first + static_cast<std::size_t>(column);
            int best = 0;
            for (int s = 1; s < count; ++s)
                if (cost[static_cast<std::size_t>(s)] < cost[static_cast<std::size_t>(best)]) best = s;
            cheapest[static_cast<std::size_t>(column)] = static_cast<std::uint8_t>(best);
            for (int s = 0; s < count; ++s) {
                const auto state = static_cast<std::size_t>(s);
                double reach = 0;
                bool change = false;
                if (column > 0) {
                    reach = cost[state];
                    if (cost[static_cast<std::size_t>(best)] + changeCost < reach) {
                        reach = cost[static_cast<std::size_t>(best)] + changeCost;
                        change = true;
                    }
                }
                changed[static_cast<std::size_t>(column) * static_cast<std::size_t>(count) + state] = change;
                next[state] = reach + layers[state]->distortion[mb] + static_cast<double>(lambda) * layers[state]->bits[mb];
            }
            cost.swap(next);
        }
        int state = 0;
        for (int s = 1; s < count; ++s)
            if (cost[static_cast<std::size_t>(s)] < cost[static_cast<std::size_t>(state)]) state = s;
        for (std::int32_t column = mbWidth_ - 1; column >= 0; --column) {
            plan.scales[first + static_cast<std::size_t>(column)] = static_cast<std::uint8_t>(finest + state);
            if (changed[static_cast<std::size_t>(column) * static_cast<std::size_t>(count) + static_cast<std::size_t>(state)])
                state = cheapest[static_cast<std::size_t>(column)];
        }
    }
    plan.bytes = StreamBytes(plan.scales, weighing);
    plan.distortion = Distortion(plan.scales, weighing);
    plan.weighing = weighing;
    return plan;
}

// The finest uniform scale whose stream fits maxBytes (kScales + 1 when none does).
int MpegIntraPicture::FinestFitting(std::int64_t maxBytes, int weighing) const {
    int fits = kScales + 1;
    for (int low = 1, high = kScales; low <= high;) {
        const int q = (low + high) / 2;
        if (Uniform(q, weighing).bytes <= maxBytes) {
            fits = q;
            high = q - 1;
        } else {
            low = q + 1;
        }
    }
    return fits;
}

// The plan of least distortion within maxBytes: the finest uniform scale that fits (under
// the first weighing) chooses the weighing and fixes a range of scales around it, then lambda
// is bisected (on its logarithm) for the plan of least distortion that fits. That is not always
// the longest: at the finest scale a strong edge's levels pass 255 and are cut, so a coarser
// scale there gives less error in fewer bytes. When even the coarsest uniform scale does not
// fit, that is the plan.
MpegIntraPicture::Plan MpegIntraPicture::ChooseScales(std::int64_t maxBytes) const {
    int weighing = 0;
    int fits = FinestFitting(maxBytes, weighing);
    if (fits > kScales) {
        weighing = kLastResort;
        fits = FinestFitting(maxBytes, weighing);
    } else if (fits >= kCoarseScale) {
        // The second weighing keeps more coefficients: where not even its coarsest scale
        // fits, the first one's stream is taken.
        if (const int coarse = FinestFitting(maxBytes, kCoarseWeighing); coarse <= kScales) {
            weighing = kCoarseWeighing;
            fits = coarse;
        }
    }
    if (fits > kScales) return Uniform(kScales, weighing);
    Plan best = Uniform(fits, weighing);
    // The structure weights spread the scales the macroblocks want: from 3/5 to 8/5 of the
    // scale (rather than 4/5 to 5/4) puts SSIM at or above ffmpeg's best at 2 more points of
    // the picture benchmark (a photo and thin lines at 20000 and 15000 bytes); down to 1/2 and
    // up to 2 gains nothing more.
    const int finest = std::max(1, fits * 3 / 5), coarsest = std::min(kScales, (fits * 8 + 4) / 5);
    // The search halves the range of lambda geometrically: the middle is the geometric mean,
    // taken with sqrt (exact in every C library) rather than exp and log (which may differ
    // in the last bit from one library to another, and so would the streams).
    double low = LambdaOfScale(finest) / 4.0, high = LambdaOfScale(coarsest) * 4.0;
    Plan plan = PlanFor(static_cast<float>(low), finest, coarsest, weighing);
    if (plan.bytes <= maxBytes) return plan.distortion < best.distortion ? plan : best;
    for (int step = 0; step < kLambdaSteps; ++step) {
        const double middle = std::sqrt(low * high);
        plan = PlanFor(static_cast<float>(middle), finest, coarsest, weighing);
        if (plan.bytes <= maxBytes) {
            high = middle;
            if (plan.distortion < best.distortion) best = std::move(plan);
        } else {
            low = middle;
        }
    }
    return best;
}

std::int64_t MpegIntraPicture::PredictLength(std::int32_t rate) const {
    if (!CheckMpegBitRate(rate)) return 0;
    return ChooseScales(rate / 200).bytes;
}

std::int64_t MpegIntraPicture::FinestLength() const {
    return Uniform(kFinestScale, 0).bytes;
}

std::int64_t MpegIntraPicture::PredictLengthWithin(std::int64_t maxBytes) const { return ChooseScales(maxBytes).bytes; }

Result<std::int32_t> MpegIntraPicture::Encode(std::int32_t rate, MutableByteView output) const {
    if (auto s = CheckMpegBitRate(rate); !s) return unexpected(s.error());
    return EncodeWithin(rate / 200, rate, output);
}

Result<std::int32_t> MpegIntraPicture::EncodeWithin(std::int64_t maxBytes, std::int32_t rate,
                                                    MutableByteView output) const {
    if (auto s = CheckMpegBitRate(rate); !s) return unexpected(s.error());
    const Plan plan = ChooseScales(maxBytes);
    const std::vector<std::uint8_t>& scales = plan.scales;
    const std::int64_t totalBits = plan.bytes * 8;
    if (plan.bytes > static_cast<std::int64_t>(output.size()))
        return Fail(ErrorCode::DoesNotFit, "码流超出缓冲区");
    const std::int64_t macroblocks = std::int64_t{mbWidth_} * mbHeight_;
    const bool constrained = width_ <= 768 && height_ <= 576 && macroblocks <= 396 && macroblocks * 25 <= 9900;
    const std::uint32_t rateField = static_cast<std::uint32_t>((std::int64_t{rate} + 399) / 400);
    const double delay = std::ceil(90000.0 * static_cast<double>(totalBits) / (400.0 * rateField));
    const std::uint32_t vbvDelay = delay >= 65535.0 ? 65535u : static_cast<std::uint32_t>(delay);

    BitWriter out(output);
    out.StartCode(kSequenceHeaderCode);
    out.Put(static_cast<std::uint32_t>(width_), 12);
    out.Put(static_cast<std::uint32_t>(height_), 12);
    out.Put(8, 4);   // pel_aspect_ratio
    out.Put(3, 4);   // picture_rate: 25 per second
    out.Put(rateField, 18);
    out.Put(1, 1);   // marker_bit
    out.Put(20, 10); // vbv_buffer_size
    out.Put(constrained ? 1 : 0, 1);
    out.Put(0, 2);   // no quantiser matrices sent
    out.StartCode(kUserDataCode);
    for (char c : kIdentificationText) out.Put(static_cast<std::uint8_t>(c), 8);
    out.StartCode(kGroupCode);
    out.Put(0, 12);  // drop_frame_flag, hours, minutes
    out.Put(1, 1);   // marker_bit
    out.Put(0, 12);  // seconds, pictures
    out.Put(1, 1);   // closed_gop
    out.Put(0, 1);   // broken_link
    out.StartCode(kPictureStartCode);
    out.Put(0, 10);  // temporal_reference
    out.Put(1, 3);   // I picture
    out.Put(vbvDelay, 16);
    out.Put(0, 1);   // extra_bit_picture
    for (std::int32_t row = 0; row < mbHeight_; ++row) {
        int current = scales[static_cast<std::size_t>(row) * mbWidth_];
        PutSliceHeader(out, row, current);
        int predictor[3] = {128, 128, 128};
        for (std::int32_t column = 0; column < mbWidth_; ++column) {
            const std::int64_t mb = std::int64_t{row} * mbWidth_ + column;
            const int q = scales[static_cast<std::size_t>(mb)];
            PutMacroblockHeader(out, q != current, q);
            current = q;
            for (int b = 0; b < 6; ++b) {
                const int component = b < 4 ? 0 : b - 3;
                const Block& block = blocks_[static_cast<std::size_t>(mb * 6 + b)];
                PutDc(out, block.dc - predictor[component], component == 0);
                predictor[component] = block.dc;
                std::int16_t levels[64];
                if (auto quantised = QuantiseBlock(block.coefficient, q, BlockLambda(block, b, q, plan.weighing), levels); !quantised)
                    return unexpected(quantised.error());
                WriteAc(out, levels);
            }
        }
    }
    out.StartCode(kSequenceEndCode);
    if (out.Overflowed()) return Fail(ErrorCode::DoesNotFit, "码流超出缓冲区");
    // The search decided on the predicted length: a stream of any other length is refused.
    if (static_cast<std::int64_t>(out.Bytes()) != plan.bytes)
        return Fail(ErrorCode::InvalidArgument, "码流长度与预计不符: " + std::to_string(out.Bytes()) + " / " +
                                                    std::to_string(plan.bytes));
    return static_cast<std::int32_t>(out.Bytes());
}

Result<std::int32_t> EncodeMpegPicture(ByteView y, ByteView cb, ByteView cr, MutableByteView output,
                                       std::int32_t width, std::int32_t height, std::int32_t rate) {
    if (auto s = CheckMpegBitRate(rate); !s) return unexpected(s.error());
    auto picture = MpegIntraPicture::Analyse(y, cb, cr, width, height);
    if (!picture) return unexpected(picture.error());
    return picture->Encode(rate, output);
}

}  // namespace zelmor
