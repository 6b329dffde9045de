#pragma once
// The boot picture encoder: one intra-coded picture as a complete MPEG-1 video stream
// (sequence header, identification text as user data, closed group of pictures,
// picture, one slice per macroblock row, sequence end code).
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"

namespace zelmor {

// Largest rate the 18-bit bit_rate field holds (262143 units of 400 bits per second).
inline constexpr std::int32_t kMaxMpegBitRate = 104857200;
// Largest height an MPEG-1 stream can carry: slice start codes number rows 1 to 175.
inline constexpr std::int32_t kMaxMpegHeight = 175 * 16;
// The 16 characters sent as user data right after the sequence header.
inline constexpr std::string_view kIdentificationText = "ZelmorBootPic1.0";
// Fixed bytes before the first slice: sequence header 12, user data 20, group 8, picture 8.
inline constexpr std::int32_t kStreamHeaderBytes = 48;

// The longest stream a W x H picture can give: headers, and in every macroblock the
// header with a scale change and six blocks of the longest DC code and 63 levels of the
// longest escape each, with the end code; every slice padded by up to a byte.
[[nodiscard]] std::int64_t MaxMpegStreamBytes(std::int32_t width, std::int32_t height);

// Refuses what the stream cannot carry: a width or height below 2, odd, above 4095
// (12-bit fields), a height above kMaxMpegHeight.
[[nodiscard]] Status CheckMpegPictureSize(std::int32_t width, std::int32_t height);
// Refuses a rate that is not positive or above kMaxMpegBitRate.
[[nodiscard]] Status CheckMpegBitRate(std::int32_t rate);

// The rate-independent work for one picture (transform, and for each quantiser scale,
// as it is first needed, every macroblock's rate-distortion quantised size and error),
// so that a search over rates repeats only the quantiser choice and the writing.
// Encode() gives the same bytes as EncodeMpegPicture. Not for use from two threads at once.
class MpegIntraPicture {
public:
    // y is W x H bytes, cb and cr (W / 2) x (H / 2) bytes each, rows top first.
    [[nodiscard]] static Result<MpegIntraPicture> Analyse(ByteView y, ByteView cb, ByteView cr,
                                                          std::int32_t width, std::int32_t height);
    // The same from a planes buffer as the colour conversion fills it (SplitYuvPlanes).
    [[nodiscard]] static Result<MpegIntraPicture> Analyse(ByteView planes, std::int32_t width, std::int32_t height);

    // Writes the stream for rate d (bits per second) from output[0]; returns its length:
    // the stream of least distortion found within d / 200 bytes (or the coarsest one).
    // DoesNotFit when the stream would pass the end of output (nothing is written past it).
    [[nodiscard]] Result<std::int32_t> Encode(std::int32_t rate, MutableByteView output) const;

    // The length Encode() gives for rate d, without writing.
    [[nodiscard]] std::int64_t PredictLength(std::int32_t rate) const;

    // The same for a length limit of maxBytes, independent of the rate the header states.
    [[nodiscard]] Result<std::int32_t> EncodeWithin(std::int64_t maxBytes, std::int32_t rate, MutableByteView output) const;
    [[nodiscard]] std::int64_t PredictLengthWithin(std::int64_t maxBytes) const;

    // The length of the stream with every macroblock at the finest quantiser scale: a
    // stream that fits and leaves bytes unused cannot get any finer.
    [[nodiscard]] std::int64_t FinestLength() const;

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }

    struct Block {
        float coefficient[64];    // transform coefficients in zigzag order ([0] unused)
        float structure;          // its structure weight relative to the picture's mean (at least a quarter)
        std::uint8_t dc;          // quantised DC (mean level, 0 to 255)
        std::uint8_t dcBits;      // bits of its differential code
    };

private:
    static constexpr int kScales = 31;
    // Per macroblock at one scale: the six blocks' AC bits and their squared error.
    struct Layer {
        std::vector<std::uint32_t> bits;
        std::vector<float> distortion;
    };
    struct Plan {
        std::vector<std::uint8_t> scales;  // per macroblock
        std::int64_t bytes = 0;            // whole stream
        double distortion = 0;             // weighted squared error of the AC coefficients
        int weighing = 0;                  // the block weights it was chosen with (kWeighings)
    };
    void WeighBlocks(ByteView luma);
    Plan ChooseScales(std::int64_t maxBytes) const;
    // The rest take `weighing`, an index into the encoder's block weighings.
    int FinestFitting(std::int64_t maxBytes, int weighing) const;
    Plan PlanFor(float lambda, int finest, int coarsest, int weighing) const;
    Plan Uniform(int q, int weighing) const;
    std::int64_t StreamBytes(const std::vector<std::uint8_t>& scales, int weighing) const;
    double Distortion(const std::vector<std::uint8_t>& scales, int weighing) const;
    std::int64_t RowBits(std::int32_t row, const std::uint8_t* scales, int weighing) const;
    const Layer& LayerOf(int q, int weighing) const;

    std::int32_t width_ = 0, height_ = 0, mbWidth_ = 0, mbHeight_ = 0;
    std::vector<Block> blocks_;              // six per macroblock, macroblocks in raster order
    std::vector<std::uint16_t> dcBits_;      // per macroblock: its six DC codes
    mutable std::vector<Layer> layers_[3];   // by weighing, then scale - 1; empty until first needed
};

// Encodes the planes at rate d into output; the stream's length in bytes.
[[nodiscard]] Result<std::int32_t> EncodeMpegPicture(ByteView y, ByteView cb, ByteView cr, MutableByteView output,
                                                     std::int32_t width, std::int32_t height, std::int32_t rate);

}  // namespace zelmor
