#pragma once
// The codes of an intra picture's slices, macroblocks and blocks, put to a sink: the bit
// writer stores them, the bit counter only adds up their lengths. The encoder's predicted
// length and the quantiser's bit costs come from the same description as the written
// stream, so the two can never disagree.
#include <cstdint>
#include <cstdlib>

#include "common/bytes.h"
#include "picture/mpeg_tables.h"

namespace zelmor {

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
    [[nodiscard]] bool Overflowed() const { return overflowed_; }
    [[nodiscard]] std::size_t Bytes() const { return position_; }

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

// Counts what a writer would store. A start code counts its 32 bits only: the counter is
// used from byte-aligned points (a slice's start), where no padding comes before it.
struct BitCounter {
    std::int64_t bits = 0;
    constexpr void Put(std::uint32_t, int length) { bits += length; }
    constexpr void StartCode(std::uint32_t) { bits += 32; }
};

constexpr std::uint32_t kPictureStartCode = 0x100;

// A slice's header: its start code (slice `row` + 1), quantizer_scale and extra_bit_slice.
template <class Sink>
constexpr void PutSliceHeader(Sink& out, std::int32_t row, int scale) {
    out.StartCode(kPictureStartCode + 1 + static_cast<std::uint32_t>(row));
    out.Put(static_cast<std::uint32_t>(scale), 5);
    out.Put(0, 1);  // extra_bit_slice
}

// A macroblock's address increment (1) and its type: intra, or intra with a new scale.
template <class Sink>
constexpr void PutMacroblockHeader(Sink& out, bool newScale, int scale) {
    out.Put(1, 1);  // macroblock_address_increment 1
    if (!newScale) {
        out.Put(1, 1);  // intra
        return;
    }
    out.Put(1, 2);  // intra with quantizer_scale
    out.Put(static_cast<std::uint32_t>(scale), 5);
}

[[nodiscard]] constexpr int DcSize(int difference) {
    int magnitude = difference < 0 ? -difference : difference, size = 0;
    while (magnitude > 0) {
        ++size;
        magnitude >>= 1;
    }
    return size;
}

// A block's DC difference from its predictor: the size code, then the difference in `size` bits.
template <class Sink>
constexpr void PutDc(Sink& out, int difference, bool luma) {
    const int size = DcSize(difference);
    const mpeg::Code code = luma ? mpeg::kDcSizeLuma[static_cast<std::size_t>(size)]
                                 : mpeg::kDcSizeChroma[static_cast<std::size_t>(size)];
    out.Put(code.bits, code.length);
    if (size > 0) out.Put(static_cast<std::uint32_t>(difference > 0 ? difference : difference + (1 << size) - 1), size);
}

// One non-zero AC level (-255 to 255) after `run` zeros: its code and sign bit, or the
// escape with the run and the level in 8 or 16 bits.
template <class Sink>
constexpr void PutAc(Sink& out, int run, int level) {
    const mpeg::Code code = mpeg::AcCode(run, level < 0 ? -level : level);
    if (code.length > 0) {
        out.Put(code.bits, code.length);
        out.Put(level < 0 ? 1 : 0, 1);
        return;
    }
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

template <class Sink>
constexpr void PutEndOfBlock(Sink& out) {
    out.Put(mpeg::kEndOfBlock.bits, mpeg::kEndOfBlock.length);
}

// The bits `put` gives a counter.
template <class Put>
[[nodiscard]] constexpr std::int64_t CountBits(Put put) {
    BitCounter counter;
    put(counter);
    return counter.bits;
}

}  // namespace zelmor
