#include "picture/mpeg_encoder.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "picture/mpeg_tables.h"
#include "picture/resample.h"

namespace zelmor {
namespace {

constexpr std::uint32_t kSequenceHeaderCode = 0x1B3;
constexpr std::uint32_t kUserDataCode = 0x1B2;
constexpr std::uint32_t kGroupCode = 0x1B8;
constexpr std::uint32_t kPictureCode = 0x100;
constexpr std::uint32_t kSequenceEndCode = 0x1B7;
// Bits of a slice before its macroblocks: start code, quantizer_scale, extra_bit_slice.
constexpr std::int64_t kSliceHeaderBits = 32 + 5 + 1;
// Extra bits of a macroblock that changes the scale: type 01 instead of 1, and 5 scale bits.
constexpr std::int64_t kScaleChangeBits = 1 + 5;
// Bits samples the sampled steps between two neighbouring uniform scales.
constexpr std::int64_t kMixSteps = 1024;

class BitWriter {
public:
    explicit BitWriter(MutableByteView out) : out_(out) {}
    void Put(std::uint32_t value, int length) {
        for (int i = length - 1; i >= 0; --i) {
            accumulator_ = static_cast<std::uint8_t>((accumulator_ << 1) | ((value >> i) & 1));
            if (++filled_ == 8) Flush();
        }
    }
    void StartCode(std::uint32_t code) {
        Align();
        Put(code, 32);
    }
    void Align() {
        if (filled_ > 0) Put(0, 8 - filled_);
    }
    bool Overflowed() const { return overflowed_; }
    std::size_t Bytes() const { return position_; }

private:
    void Flush() {
        if (position_ < out_.size()) out_[position_] = accumulator_;
        else overflowed_ = true;
        ++position_;
        accumulator_ = 0;
        filled_ = 0;
    }
    MutableByteView out_;
    std::size_t position_ = 0;
    std::uint8_t accumulator_ = 0;
    int filled_ = 0;
    bool overflowed_ = false;
};

// A coefficient goes to the larger of its two neighbouring levels only past 60 % of the
// way between their reconstructions: the levels saved pay for a finer scale elsewhere
// (measured on the picture benchmark: +0.2 to +0.3 dB at equal length over rounding to nearest).
constexpr float kRoundUp = 0.6f;

// The odd reconstruction an MPEG-1 decoder makes of an intra level at scale q with weight w.
int Reconstruct(int level, int q, int w) {
    if (level == 0) return 0;
    int value = (2 * level * q * w) / 16;
    if ((value & 1) == 0) value -= 1;
    return std::min(value, 2047);
}

// The level for a coefficient, chosen between the two levels whose odd reconstructions
// enclose it, limited to +-255.
int Quantise(float coefficient, int q, int w) {
    const float magnitude = std::fabs(coefficient);
    const int floorLevel = std::min(static_cast<int>(magnitude * 8.0f / static_cast<float>(q * w)), 255);
    int best = floorLevel;
    if (floorLevel < 255) {
        const float low = static_cast<float>(Reconstruct(floorLevel, q, w));
        const float high = static_cast<float>(Reconstruct(floorLevel + 1, q, w));
        if (magnitude - low > kRoundUp * (high - low)) best = floorLevel + 1;
    }
    return coefficient < 0 ? -best : best;
}

int EscapeBits(int level) { return std::abs(level) < 128 ? 6 + 6 + 8 : 6 + 6 + 16; }

int AcBits(int run, int level) {
    const mpeg::Code code = mpeg::AcCode(run, std::abs(level));
    return code.length > 0 ? code.length + 1 : EscapeBits(level);
}

int WeightAt(int zigzagIndex) { return mpeg::kDefaultIntraMatrix[mpeg::kZigzag[zigzagIndex]]; }

std::uint32_t BlockAcBits(const MpegIntraPicture::Block& block, int q) {
    std::uint32_t bits = mpeg::kEndOfBlock.length;
    int run = 0;
    for (int i = 1; i < 64; ++i) {
        const int level = Quantise(block.coefficient[i], q, WeightAt(i));
        if (level == 0) {
            ++run;
            continue;
        }
        bits += static_cast<std::uint32_t>(AcBits(run, level));
        run = 0;
    }
    return bits;
}

int DcSize(int difference) {
    int magnitude = std::abs(difference), size = 0;
    while (magnitude > 0) {
        ++size;
        magnitude >>= 1;
    }
    return size;
}

// Separable 8x8 forward transform with the standard's scaling (a flat block of value v
// gives a DC of 8 v).
class ForwardTransform {
public:
    ForwardTransform() {
        for (int u = 0; u < 8; ++u)
            for (int x = 0; x < 8; ++x)
                basis_[u][x] = (u == 0 ? std::sqrt(0.125) : 0.5) *
                               std::cos((2 * x + 1) * u * std::numbers::pi / 16.0);
    }
    void Run(const double (&in)[64], double (&out)[64]) const {
        double rows[64];
        for (int y = 0; y < 8; ++y)
            for (int u = 0; u < 8; ++u) {
                double sum = 0;
                for (int x = 0; x < 8; ++x) sum += basis_[u][x] * in[y * 8 + x];
                rows[y * 8 + u] = sum;
            }
        for (int u = 0; u < 8; ++u)
            for (int v = 0; v < 8; ++v) {
                double sum = 0;
                for (int y = 0; y < 8; ++y) sum += basis_[v][y] * rows[y * 8 + u];
                out[v * 8 + u] = sum;
            }
    }

private:
    double basis_[8][8];
};

struct PlaneView {
    const std::uint8_t* data;
    std::int32_t width, height;
    // Samples outside the plane repeat its last row and column.
    double At(std::int32_t row, std::int32_t column) const {
        return data[static_cast<std::int64_t>(std::min(row, height - 1)) * width + std::min(column, width - 1)];
    }
};

void WriteDc(BitWriter& out, int difference, bool luma) {
    const int size = DcSize(difference);
    const mpeg::Code code = luma ? mpeg::kDcSizeLuma[size] : mpeg::kDcSizeChroma[size];
    out.Put(code.bits, code.length);
    if (size > 0) out.Put(static_cast<std::uint32_t>(difference > 0 ? difference : difference + (1 << size) - 1), size);
}

void WriteAc(BitWriter& out, const MpegIntraPicture::Block& block, int q) {
    int run = 0;
    for (int i = 1; i < 64; ++i) {
        const int level = Quantise(block.coefficient[i], q, WeightAt(i));
        if (level == 0) {
            ++run;
            continue;
        }
        const mpeg::Code code = mpeg::AcCode(run, std::abs(level));
        if (code.length > 0) {
            out.Put(code.bits, code.length);
            out.Put(level < 0 ? 1 : 0, 1);
        } else {
            out.Put(mpeg::kEscape.bits, mpeg::kEscape.length);
            out.Put(static_cast<std::uint32_t>(run), 6);
            if (level >= -127 && level <= 127) {
                out.Put(static_cast<std::uint32_t>(level) & 0xFF, 8);
            } else if (level > 0) {
                out.Put(0x00, 8);
                out.Put(static_cast<std::uint32_t>(level), 8);
            } else {
                out.Put(0x80, 8);
                out.Put(static_cast<std::uint32_t>(level + 256), 8);
            }
        }
        run = 0;
    }
    out.Put(mpeg::kEndOfBlock.bits, mpeg::kEndOfBlock.length);
}

std::int64_t BytesOfBits(std::int64_t bits) { return (bits + 7) / 8; }

}  // namespace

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
    if (auto s = CheckMpegPictureSize(width, height); !s) return std::unexpected(s.error());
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
    picture.blockBits_.assign(static_cast<std::size_t>(macroblocks * kScales), 0);
    picture.rowBits_.assign(static_cast<std::size_t>(picture.mbHeight_) * kScales, 0);
    picture.minimumScale_.assign(static_cast<std::size_t>(macroblocks), 1);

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
                const int size = DcSize(dc - predictor[component]);
                block.dcBits = static_cast<std::uint8_t>(
                    size + (component == 0 ? mpeg::kDcSizeLuma[size].length : mpeg::kDcSizeChroma[size].length));
                predictor[component] = dc;
                // A scale at which a level would pass 255 clips it; the macroblock then
                // takes the finest scale that does not.
                float largest = 0;
                for (int i = 1; i < 64; ++i)
                    largest = std::max(largest, std::fabs(block.coefficient[i]) * 8.0f / static_cast<float>(WeightAt(i)));
                const int needed = largest < 255.0f ? 1 : std::min(kScales, static_cast<int>(largest / 255.0f) + 1);
                auto& minimum = picture.minimumScale_[static_cast<std::size_t>(mb)];
                minimum = static_cast<std::uint8_t>(std::max<int>(minimum, needed));
            }
            for (int b = 0; b < 6; ++b) {
                const Block& block = picture.blocks_[static_cast<std::size_t>(mb * 6 + b)];
                for (int q = 1; q <= kScales; ++q)
                    picture.blockBits_[static_cast<std::size_t>(mb * kScales + q - 1)] +=
                        block.dcBits + BlockAcBits(block, picture.Effective(mb, q));
            }
        }
        for (int q = 1; q <= kScales; ++q) {
            const std::vector<std::uint8_t> uniform(static_cast<std::size_t>(picture.mbWidth_), static_cast<std::uint8_t>(q));
            picture.rowBits_[static_cast<std::size_t>(row) * kScales + q - 1] =
                static_cast<std::uint64_t>(picture.RowBits(row, uniform.data()));
        }
    }
    // Rows take the finer scale in bit-reversed order, so that a part of the rows
    // spreads evenly over the picture.
    std::int32_t span = 1, bitsOfSpan = 0;
    while (span < picture.mbHeight_) {
        span <<= 1;
        ++bitsOfSpan;
    }
    for (std::int32_t i = 0; i < span; ++i) {
        std::int32_t reversed = 0;
        for (int bit = 0; bit < bitsOfSpan; ++bit)
            if (i & (1 << bit)) reversed |= 1 << (bitsOfSpan - 1 - bit);
        if (reversed < picture.mbHeight_) picture.rowOrder_.push_back(reversed);
    }
    return picture;
}

// Bits of one slice whose macroblocks are asked for the given scales (before padding).
std::int64_t MpegIntraPicture::RowBits(std::int32_t row, const std::uint8_t* scales) const {
    const std::int64_t first = std::int64_t{row} * mbWidth_;
    std::int64_t bits = kSliceHeaderBits;
    int current = Effective(first, scales[0]);
    for (std::int32_t column = 0; column < mbWidth_; ++column) {
        const std::int64_t mb = first + column;
        const int q = Effective(mb, scales[column]);
        bits += 2 + (q != current ? kScaleChangeBits : 0) + blockBits_[static_cast<std::size_t>(mb * kScales + q - 1)];
        current = q;
    }
    return bits;
}

std::int64_t MpegIntraPicture::LengthBits(const std::vector<std::uint8_t>& scales) const {
    std::int64_t bytes = kStreamHeaderBytes + 4;
    for (std::int32_t row = 0; row < mbHeight_; ++row)
        bytes += BytesOfBits(RowBits(row, scales.data() + static_cast<std::size_t>(row) * mbWidth_));
    return bytes * 8;
}

// Scales for rate d. The candidates form one sequence from coarse to fine: the uniform
// scales 31 down to 1, and between two neighbours the mixes where k macroblocks (whole
// rows in rowOrder_, then the left part of one row) take the finer scale. The choice is
// the longest candidate up to d / 200 bytes among those before the first candidate that
// is longer, so the length never falls when d grows.
std::vector<std::uint8_t> MpegIntraPicture::ChooseScales(std::int32_t rate) const {
    const std::int64_t target = rate / 200;
    const std::int64_t macroblocks = std::int64_t{mbWidth_} * mbHeight_;
    auto rowBytes = [&](std::int32_t row, int q) {
        return BytesOfBits(static_cast<std::int64_t>(rowBits_[static_cast<std::size_t>(row) * kScales + q - 1]));
    };
    auto uniformBytes = [&](int q) {
        std::int64_t bytes = kStreamHeaderBytes + 4;
        for (std::int32_t row = 0; row < mbHeight_; ++row) bytes += rowBytes(row, q);
        return bytes;
    };
    auto uniform = [&](int q) { return std::vector<std::uint8_t>(static_cast<std::size_t>(macroblocks), static_cast<std::uint8_t>(q)); };

    int coarse = kScales + 1;
    std::int64_t best = -1;
    int bestScale = kScales;
    for (int q = kScales; q >= 1; --q) {
        const std::int64_t bytes = uniformBytes(q);
        if (bytes > target) break;
        coarse = q;
        if (bytes > best) {
            best = bytes;
            bestScale = q;
        }
    }
    if (coarse > kScales || coarse == 1) return uniform(bestScale);

    const int fine = coarse - 1;
    // Bytes with k macroblocks at the finer scale.
    std::int64_t allCoarse = kStreamHeaderBytes + 4;
    for (std::int32_t row = 0; row < mbHeight_; ++row) allCoarse += rowBytes(row, coarse);
    std::vector<std::int64_t> gainOfRows(rowOrder_.size() + 1, 0);  // prefix sums in rowOrder_
    for (std::size_t i = 0; i < rowOrder_.size(); ++i)
        gainOfRows[i + 1] = gainOfRows[i] + rowBytes(rowOrder_[i], fine) - rowBytes(rowOrder_[i], coarse);
    auto mixBytes = [&](std::int64_t k) {
        const std::int64_t fullRows = k / mbWidth_, part = k % mbWidth_;
        std::int64_t bytes = allCoarse + gainOfRows[static_cast<std::size_t>(fullRows)];
        if (part > 0) {
            const std::int32_t row = rowOrder_[static_cast<std::size_t>(fullRows)];
            std::vector<std::uint8_t> rowScales(static_cast<std::size_t>(mbWidth_), static_cast<std::uint8_t>(coarse));
            std::fill_n(rowScales.begin(), part, static_cast<std::uint8_t>(fine));
            bytes += BytesOfBits(RowBits(row, rowScales.data())) - rowBytes(row, coarse);
        }
        return bytes;
    };
    const std::int64_t steps = std::min(macroblocks, kMixSteps);
    std::int64_t bestMix = 0;
    for (std::int64_t j = 1; j < steps; ++j) {
        const std::int64_t k = j * macroblocks / steps;
        const std::int64_t bytes = mixBytes(k);
        if (bytes > target) break;
        if (bytes > best) {
            best = bytes;
            bestMix = k;
        }
    }
    if (bestMix == 0) return uniform(bestScale);
    std::vector<std::uint8_t> scales = uniform(coarse);
    const std::int64_t fullRows = bestMix / mbWidth_, part = bestMix % mbWidth_;
    for (std::int64_t i = 0; i <= fullRows && i < static_cast<std::int64_t>(rowOrder_.size()); ++i) {
        const std::int64_t row = rowOrder_[static_cast<std::size_t>(i)];
        const std::int64_t count = i < fullRows ? mbWidth_ : part;
        for (std::int64_t column = 0; column < count; ++column)
            scales[static_cast<std::size_t>(row * mbWidth_ + column)] = static_cast<std::uint8_t>(fine);
    }
    return scales;
}

std::int64_t MpegIntraPicture::PredictLength(std::int32_t rate) const {
    if (!CheckMpegBitRate(rate)) return 0;
    return LengthBits(ChooseScales(rate)) / 8;
}

Result<std::int32_t> MpegIntraPicture::Encode(std::int32_t rate, MutableByteView output) const {
    if (auto s = CheckMpegBitRate(rate); !s) return std::unexpected(s.error());
    const std::vector<std::uint8_t> scales = ChooseScales(rate);
    const std::int64_t totalBits = LengthBits(scales);
    if (totalBits / 8 > static_cast<std::int64_t>(output.size()))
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
    out.StartCode(kPictureCode);
    out.Put(0, 10);  // temporal_reference
    out.Put(1, 3);   // I picture
    out.Put(vbvDelay, 16);
    out.Put(0, 1);   // extra_bit_picture
    for (std::int32_t row = 0; row < mbHeight_; ++row) {
        int current = Effective(std::int64_t{row} * mbWidth_, scales[static_cast<std::size_t>(row) * mbWidth_]);
        out.StartCode(kPictureCode + 1 + static_cast<std::uint32_t>(row));
        out.Put(static_cast<std::uint32_t>(current), 5);
        out.Put(0, 1);  // extra_bit_slice
        int predictor[3] = {128, 128, 128};
        for (std::int32_t column = 0; column < mbWidth_; ++column) {
            const std::int64_t mb = std::int64_t{row} * mbWidth_ + column;
            const int q = Effective(mb, scales[static_cast<std::size_t>(mb)]);
            out.Put(1, 1);  // macroblock_address_increment 1
            if (q == current) {
                out.Put(1, 1);  // intra
            } else {
                out.Put(1, 2);  // intra with quantizer_scale
                out.Put(static_cast<std::uint32_t>(q), 5);
                current = q;
            }
            for (int b = 0; b < 6; ++b) {
                const int component = b < 4 ? 0 : b - 3;
                const Block& block = blocks_[static_cast<std::size_t>(mb * 6 + b)];
                WriteDc(out, block.dc - predictor[component], component == 0);
                predictor[component] = block.dc;
                WriteAc(out, block, q);
            }
        }
    }
    out.StartCode(kSequenceEndCode);
    if (out.Overflowed()) return Fail(ErrorCode::DoesNotFit, "码流超出缓冲区");
    return static_cast<std::int32_t>(out.Bytes());
}

Result<std::int32_t> EncodeMpegPicture(ByteView y, ByteView cb, ByteView cr, MutableByteView output,
                                       std::int32_t width, std::int32_t height, std::int32_t rate) {
    if (auto s = CheckMpegBitRate(rate); !s) return std::unexpected(s.error());
    auto picture = MpegIntraPicture::Analyse(y, cb, cr, width, height);
    if (!picture) return std::unexpected(picture.error());
    return picture->Encode(rate, output);
}

}  // namespace zelmor
