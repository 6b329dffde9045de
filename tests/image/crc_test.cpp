/*
 * Checks CalcCrc32 and UpdateCrc32 against a bit-at-a-time reference that starts from all ones and
 * applies no final inversion. The check value for "123456789" and the empty input pin down the
 * start register and the missing inversion. Every single-byte input, and ranges at unaligned
 * offsets split at three points, are then compared with the reference.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "image/crc32_mpeg2.h"

namespace zelmor {
namespace {

// Views the characters as bytes without copying; the string must outlive the view, as the literals
// here do.
ByteView Bytes(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// The definition itself: one bit at a time, most significant first.
std::uint32_t BitwiseCrc(ByteView bytes) {
    // No inversion follows the loop, which is why the empty input yields 0xFFFFFFFF.
    std::uint32_t reg = 0xFFFFFFFFu;
    for (const std::uint8_t b : bytes) {
        reg ^= std::uint32_t{b} << 24;
        for (int k = 0; k < 8; ++k) reg = (reg & 0x80000000u) ? (reg << 1) ^ 0x04C11DB7u : reg << 1;
    }
    return reg;
}

TEST(Crc32, KnownValues) {
    EXPECT_EQ(CalcCrc32(Bytes("123456789")), 0x0376E6E7u);
    EXPECT_EQ(CalcCrc32({}), 0xFFFFFFFFu);
}

// The CRC of a single byte n reads table entry n ^ 0xFF: every entry of the table is checked.
TEST(Crc32, EveryByteMatchesTheBitwiseDefinition) {
    for (std::uint32_t n = 0; n < 256; ++n) {
        const std::uint8_t one = static_cast<std::uint8_t>(n);
        ASSERT_EQ(CalcCrc32(ByteView(&one, 1)), BitwiseCrc(ByteView(&one, 1))) << n;
    }
}

TEST(Crc32, UnalignedAndChunkedInputsMatchTheReference) {
    std::vector<std::uint8_t> data(1000);
    std::uint32_t x = 12345;
    // A linear congruential step whose top 8 bits give each byte, the same sequence on every run.
    for (auto& b : data) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    for (std::size_t offset : {0u, 1u, 3u, 7u}) {
        for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 63u, 500u, 993u}) {
            const ByteView range = ByteView(data).subspan(offset, length);
            const std::uint32_t expected = BitwiseCrc(range);
            ASSERT_EQ(CalcCrc32(range), expected) << offset << "+" << length;
            // Cuts at 0, a third (166 for length 500) and the full length; the first part goes
            // through CalcCrc32 and the rest through UpdateCrc32.
            for (std::size_t cut : {std::size_t{0}, length / 3, length}) {
                const std::uint32_t chunked = UpdateCrc32(CalcCrc32(range.first(cut)), range.subspan(cut));
                ASSERT_EQ(chunked, expected) << "cut " << cut;
            }
        }
    }
}

}  // namespace
}  // namespace zelmor
