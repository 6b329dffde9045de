// The table and carry-less multiplication ways of advancing the CRC register, held against
// the bit-at-a-time definition and against coreutils cksum, which uses the same polynomial.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "image/crc32_mpeg2.h"
#include "image/crc32_mpeg2_kernels.h"

namespace zelmor {
namespace {

using Kernel = std::uint32_t (*)(std::uint32_t, ByteView);

// The definition itself: one bit at a time, most significant first, from any register value.
std::uint32_t BitwiseCrc(std::uint32_t reg, ByteView bytes) {
    // Each byte is XORed into the top 8 bits of the register, then shifted out one bit at a time;
    // when the bit leaving is 1 the polynomial 0x04C11DB7 is XORed in. Nothing is reflected and
    // nothing is inverted at the end, so the result is the raw register and any start value can be
    // compared with the kernels.
    for (const std::uint8_t b : bytes) {
        reg ^= std::uint32_t{b} << 24;
        for (int k = 0; k < 8; ++k) reg = (reg & 0x80000000u) ? (reg << 1) ^ 0x04C11DB7u : reg << 1;
    }
    return reg;
}

// Seeded Mersenne Twister, so every run gets the same bytes; each byte is the low 8 bits of one
// generator output.
std::vector<std::uint8_t> RandomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(generator());
    return bytes;
}

struct NamedKernel {
    const char* name;
    Kernel run;
};

// Every way this machine can run; the folding one only where the processor has it.
std::vector<NamedKernel> Kernels() {
    // The tables kernel and the dispatching UpdateCrc32 are always tested; the folding kernel is
    // added only when FoldingAvailable reports true, so on other processors these tests cover two
    // kernels.
    std::vector<NamedKernel> kernels{{"tables", crc32_kernels::UpdateWithTables}, {"dispatch", UpdateCrc32}};
    if (crc32_kernels::FoldingAvailable()) kernels.push_back({"folding", crc32_kernels::UpdateWithFolding});
    return kernels;
}

// Four start registers (all ones, zero, top and bottom bit set, a mixed pattern) make each kernel
// carry any register in, not just the initial value: 4 × 256 single-byte checks per kernel.
TEST(CrcFast, EverySingleByteFromSeveralRegistersMatchesTheDefinition) {
    for (const NamedKernel& kernel : Kernels())
        for (const std::uint32_t start : {0xFFFFFFFFu, 0u, 0x80000001u, 0x12345678u})
            for (unsigned n = 0; n < 256; ++n) {
                const std::uint8_t one = static_cast<std::uint8_t>(n);
                ASSERT_EQ(kernel.run(start, ByteView(&one, 1)), BitwiseCrc(start, ByteView(&one, 1)))
                    << kernel.name << " byte " << n << " register " << start;
            }
}

// Offsets up to 15 move the start off word alignment; lengths run from 0 to 315 minus the offset,
// so offset 15 stops at length 300 and every range stays inside the 320 bytes.
TEST(CrcFast, EveryShortLengthAtUnalignedStartsMatchesTheDefinition) {
    const std::vector<std::uint8_t> data = RandomBytes(320, 7);
    for (const NamedKernel& kernel : Kernels())
        for (std::size_t offset : {0u, 1u, 3u, 8u, 15u})
            for (std::size_t length = 0; length + offset <= 315; ++length) {
                const ByteView range = ByteView(data).subspan(offset, length);
                ASSERT_EQ(kernel.run(0xFFFFFFFFu, range), BitwiseCrc(0xFFFFFFFFu, range))
                    << kernel.name << " " << offset << "+" << length;
                ASSERT_EQ(kernel.run(0x0u, range), BitwiseCrc(0x0u, range)) << kernel.name << " " << offset << "+" << length;
            }
}

// Each base contributes the 18 lengths base-9 through base+8, e.g. 256 gives 247 to 264; the
// largest range, 65544 bytes at offset 5, still fits in the 70000.
TEST(CrcFast, LengthsAroundTheFoldingStepsMatchTheDefinition) {
    const std::vector<std::uint8_t> data = RandomBytes(70000, 11);
    std::vector<std::size_t> lengths;
    for (std::size_t base : {256u, 320u, 1024u, 4096u, 65536u})
        for (std::size_t delta = 0; delta < 18; ++delta) lengths.push_back(base - 9 + delta);
    for (const NamedKernel& kernel : Kernels())
        for (std::size_t offset : {0u, 5u})
            for (const std::size_t length : lengths) {
                const ByteView range = ByteView(data).subspan(offset, length);
                ASSERT_EQ(kernel.run(0xA5A5A5A5u, range), BitwiseCrc(0xA5A5A5A5u, range))
                    << kernel.name << " " << offset << "+" << length;
            }
}

// Flat fills of 5000 bytes; from register 0 a run of zero bytes keeps the register at 0, a
// degenerate case the kernels must still reproduce.
TEST(CrcFast, FlatAndExtremeContentsMatchTheDefinition) {
    for (const std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x80}, std::uint8_t{0x01}}) {
        const std::vector<std::uint8_t> data(5000, fill);
        for (const NamedKernel& kernel : Kernels())
            for (const std::uint32_t start : {0xFFFFFFFFu, 0u})
                ASSERT_EQ(kernel.run(start, data), BitwiseCrc(start, data)) << kernel.name << " fill " << int{fill};
    }
}

// For every cut the first part goes through CalcCrc32 and the rest through UpdateCrc32; matching
// the reference from 0xFFFFFFFF at cut 0 and at the full length requires CalcCrc32 to start from
// all ones and apply no final inversion.
TEST(CrcFast, PiecesSplitAnywhereGiveTheWholeRangesCrc) {
    const std::vector<std::uint8_t> data = RandomBytes(1500, 3);
    const std::uint32_t whole = BitwiseCrc(0xFFFFFFFFu, data);
    for (std::size_t cut = 0; cut <= data.size(); ++cut) {
        const ByteView all(data);
        ASSERT_EQ(UpdateCrc32(CalcCrc32(all.first(cut)), all.subspan(cut)), whole) << "cut " << cut;
    }
    // Many random pieces over a larger buffer, some long enough to fold and some not.
    const std::vector<std::uint8_t> big = RandomBytes(1 << 20, 5);
    const std::uint32_t big_whole = BitwiseCrc(0xFFFFFFFFu, big);
    std::mt19937 generator(9);
    for (int round = 0; round < 4; ++round) {
        // The pieces must add up to the reference from 0xFFFFFFFF, so kCrcInitial has to be that
        // value.
        std::uint32_t crc = kCrcInitial;
        std::size_t at = 0;
        while (at < big.size()) {
            // Even rounds draw pieces up to 89999 bytes, odd rounds up to 299; min keeps the last
            // piece inside the buffer, and a drawn 0 leaves both the register and the position
            // unchanged.
            const std::size_t piece = std::min<std::size_t>(big.size() - at, generator() % (round % 2 ? 300 : 90000));
            crc = UpdateCrc32(crc, ByteView(big).subspan(at, piece));
            at += piece;
        }
        ASSERT_EQ(crc, big_whole) << "round " << round;
    }
    ASSERT_EQ(CalcCrc32(big), big_whole);
}

TEST(CrcFast, AgreesWithCksumOnALargeFile) {
    // cksum runs the same register from zero, then feeds the length in little-endian bytes
    // (as few as it takes) and inverts the result.
    const std::vector<std::uint8_t> data = RandomBytes((3 << 20) + 77, 13);
    // The process id in the name keeps two test processes running at once from writing the same
    // file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("zelmor_crc_fast_" + std::to_string(::getpid()) + ".bin");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // cksum prints the checksum as the first decimal field of its output line, read here with %lu.
    std::FILE* pipe = ::popen(("cksum '" + path.string() + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    unsigned long expected = 0;
    const int fields = std::fscanf(pipe, "%lu", &expected);
    ::pclose(pipe);
    std::filesystem::remove(path);
    // The field count is checked only after the pipe is closed and the file removed, so a failed
    // read leaves no file behind.
    ASSERT_EQ(fields, 1);

    // Started from 0 rather than kCrcInitial, as cksum starts.
    std::uint32_t crc = UpdateCrc32(0, data);
    // The length goes in low byte first until the rest is 0: 3·2^20 + 77 = 0x30004D feeds 0x4D,
    // 0x00, 0x30, the zero in the middle included.
    for (std::size_t n = data.size(); n != 0; n >>= 8) {
        const std::uint8_t low = static_cast<std::uint8_t>(n & 0xFF);
        crc = UpdateCrc32(crc, ByteView(&low, 1));
    }
    // cksum inverts its result, so the register is inverted before comparing.
    EXPECT_EQ(~crc, static_cast<std::uint32_t>(expected));
}

}  // namespace
}  // namespace zelmor
