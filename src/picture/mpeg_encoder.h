#pragma once
// The boot picture encoder: one intra-coded picture as a complete MPEG-1 video stream
// (sequence header, identification text as user data, closed group of pictures,
// picture, one slice per macroblock row, sequence end code).
#include <algorithm>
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

// Refuses what the stream cannot carry: a width or height below 2, odd, above 4095
// (12-bit fields), a height above kMaxMpegHeight.
[[nodiscard]] Status CheckMpegPictureSize(std::int32_t width, std::int32_t height);
// Refuses a rate that is not positive or above kMaxMpegBitRate.
[[nodiscard]] Status CheckMpegBitRate(std::int32_t rate);

// The rate-independent work for one picture (transform and, for every quantiser
// scale, each macroblock's coded size), so that a search over rates repeats only the
// quantiser choice and the writing. Encode() gives the same bytes as EncodeMpegPicture.
class MpegIntraPicture {
public:
    // y is W x H bytes, cb and cr (W / 2) x (H / 2) bytes each, rows top first.
    [[nodiscard]] static Result<MpegIntraPicture> Analyse(ByteView y, ByteView cb, ByteView cr,
                                                          std::int32_t width, std::int32_t height);

    // Writes the stream for rate d (bits per second) from output[0]; returns its length.
    // DoesNotFit when the stream would pass the end of output (nothing is written past it).
    [[nodiscard]] Result<std::int32_t> Encode(std::int32_t rate, MutableByteView output) const;

    // The length Encode() gives for rate d, without writing.
    [[nodiscard]] std::int64_t PredictLength(std::int32_t rate) const;

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }

    struct Block {
        float coefficient[64];    // transform coefficients in zigzag order ([0] unused)
        std::uint8_t dc;          // quantised DC (mean level, 0 to 255)
        std::uint8_t dcBits;      // bits of its differential code
    };

private:
    static constexpr int kScales = 31;
    std::vector<std::uint8_t> ChooseScales(std::int32_t rate) const;
    std::int64_t LengthBits(const std::vector<std::uint8_t>& scales) const;

    std::int32_t width_ = 0, height_ = 0, mbWidth_ = 0, mbHeight_ = 0;
    std::vector<Block> blocks_;             // six per macroblock, macroblocks in raster order
    int Effective(std::int64_t macroblock, int q) const { return std::max(q, int{minimumScale_[static_cast<std::size_t>(macroblock)]}); }
    std::int64_t RowBits(std::int32_t row, const std::uint8_t* scales) const;

    std::vector<std::uint8_t> minimumScale_;  // per macroblock: the finest scale whose levels stay within +-255
    std::vector<std::uint32_t> blockBits_;  // per macroblock and scale 1..31: DC and AC codes with end codes
    std::vector<std::uint64_t> rowBits_;    // per macroblock row and uniform scale: the whole slice's bits
    std::vector<std::int32_t> rowOrder_;    // rows in the order they move to the finer scale
};

// Encodes the planes at rate d into output; the stream's length in bytes.
[[nodiscard]] Result<std::int32_t> EncodeMpegPicture(ByteView y, ByteView cb, ByteView cr, MutableByteView output,
                                                     std::int32_t width, std::int32_t height, std::int32_t rate);

}  // namespace zelmor
