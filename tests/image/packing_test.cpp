/*
 * Tests the LZMA packing of module data. PackModuleData writes a 13-byte header and a stream into
 * a caller-given capacity, and UnpackModuleData decodes it back up to an expected size, reporting
 * the bytes, whether all of them came out, and the decoder's code. The tests cover round trips at
 * several sizes, outside decoders reading the packed output, trailing filler and end markers,
 * damaged input giving bounded prefixes, and output too large to fit being refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/temp_dir.h"
#include "image/lzma_packing.h"

namespace zelmor {
namespace {

using testing::RunCommand;
using testing::ShellQuote;
using testing::TempDir;

// Makes data that compresses well but not trivially, and is the same for a given seed. Each
// seventh byte takes the top byte of a linear congruential state, and the rest cycle through the
// letters of "firmware". For example, index 0 is pseudo-random and index 1 is 'i'.
std::vector<std::uint8_t> SampleData(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> out(size);
    std::uint32_t x = seed;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        out[i] = (i % 7 == 0) ? static_cast<std::uint8_t>(x >> 24) : static_cast<std::uint8_t>("firmware"[i % 8]);
    }
    return out;
}

TEST(Packing, HeaderAndRoundTrip) {
    // Sizes 0 and 1 test the edges, and 70000 crosses 64 KiB. A capacity 64 bytes above the input
    // leaves room for the header and stream overhead even on tiny inputs.
    for (std::size_t size : {0u, 1u, 100u, 70000u}) {
        const auto data = SampleData(size, 7);
        auto packed = PackModuleData(data, data.size() + 64);
        ASSERT_TRUE(packed.has_value()) << size;
        ASSERT_GE(packed->size(), 13u);
        EXPECT_EQ(std::vector<std::uint8_t>(packed->begin(), packed->begin() + 5),
                  (std::vector<std::uint8_t>{0x6C, 0x00, 0x00, 0x80, 0x00}));
        // The little-endian 32-bit field at offset 5 must equal the unpacked size, and the next
        // four bytes must be zero.
        EXPECT_EQ(ReadLE32(*packed, 5), size);
        EXPECT_EQ(ReadLE32(*packed, 9), 0u);
        auto unpacked = UnpackModuleData(*packed, size);
        ASSERT_TRUE(unpacked.has_value());
        EXPECT_EQ(unpacked->bytes, data) << size;
        EXPECT_TRUE(unpacked->complete) << size;
    }
}

TEST(Packing, IndependentDecodersReadOurStream) {
    TempDir dir;
    const auto data = SampleData(50000, 3);
    // The capacity is exactly the input size, which the repetitive sample data fits under.
    auto packed = PackModuleData(data, data.size());
    ASSERT_TRUE(packed.has_value());
    // The 13-byte header is the .lzma header with a known size, so both peers read it as it stands.
    testing::WriteFileBytes(dir / "m.lzma", *packed);
    testing::WriteFileBytes(dir / "m.raw", data);
    // The script exits 0 only when Python's lzma module decodes the file to the raw bytes; xz
    // piped into cmp below makes the same check.
    const std::string py = "python3 -c \"import lzma,sys; d=open(sys.argv[1],'rb').read(); "
                           "sys.exit(0 if lzma.decompress(d, format=lzma.FORMAT_ALONE)==open(sys.argv[2],'rb').read() else 1)\" " +
                           ShellQuote((dir / "m.lzma").string()) + " " + ShellQuote((dir / "m.raw").string());
    EXPECT_EQ(RunCommand(py), 0);
    const std::string xz = "xz --format=lzma --single-stream -dc < " + ShellQuote((dir / "m.lzma").string()) +
                           " | cmp -s - " + ShellQuote((dir / "m.raw").string());
    EXPECT_EQ(RunCommand(xz), 0);
}

TEST(Packing, UnpackIgnoresTrailingBytesAndAcceptsAnEndMarker) {
    const auto data = SampleData(20000, 5);
    auto packed = PackModuleData(data, data.size());
    ASSERT_TRUE(packed.has_value());
    auto filled = *packed;
    // The 300 0xFF bytes plus four odd bytes stand for filler after the stream; decoding must stop
    // at the declared size and ignore them.
    filled.insert(filled.end(), 300, 0xFF);
    filled.insert(filled.end(), {0x12, 0x34, 0x56, 0x78});
    EXPECT_EQ(UnpackModuleData(filled, data.size()).value().bytes, data);

    // Another packer's stream with an end marker right after the data.
    TempDir dir;
    testing::WriteFileBytes(dir / "raw", data);
    const std::string cmd = "xz --format=lzma --lzma1=preset=6,lc=0,lp=2,pb=2,dict=8MiB -c < " +
                            ShellQuote((dir / "raw").string()) + " > " + ShellQuote((dir / "with-marker").string());
    ASSERT_EQ(RunCommand(cmd), 0);
    auto with_marker = testing::ReadFileBytes(dir / "with-marker");
    // Writes the real size into the header's size field and zeroes its upper half, so the stream
    // carries both a known size and an end marker; 64 filler bytes follow.
    ASSERT_TRUE(WriteLE32(with_marker, 5, static_cast<std::uint32_t>(data.size())));
    ASSERT_TRUE(WriteLE32(with_marker, 9, 0));
    with_marker.insert(with_marker.end(), 64, 0xFF);
    const auto marked = UnpackModuleData(with_marker, data.size());
    ASSERT_TRUE(marked.has_value());
    EXPECT_EQ(marked->bytes, data);
    EXPECT_TRUE(marked->complete);
}

TEST(Packing, DamagedOrHostileInputIsBounded) {
    const auto data = SampleData(30000, 9);
    auto packed = PackModuleData(data, data.size());
    ASSERT_TRUE(packed.has_value());

    // A stream cut short gives a prefix of the data, never more than asked for.
    std::vector<std::uint8_t> cut(packed->begin(), packed->begin() + static_cast<std::ptrdiff_t>(packed->size() / 2));
    auto partial = UnpackModuleData(cut, data.size());
    ASSERT_TRUE(partial.has_value());
    EXPECT_LT(partial->bytes.size(), data.size());
    EXPECT_TRUE(std::equal(partial->bytes.begin(), partial->bytes.end(), data.begin()));
    // ... and says so, with the decoder's reason: the input ended.
    EXPECT_FALSE(partial->complete);
    EXPECT_EQ(DecoderCodeName(partial->decoderCode), "LZMA_BUF_ERROR");

    // Garbage after a valid marker: whatever decodes, bounded by the declared size.
    std::vector<std::uint8_t> garbage{0x6C, 0x00, 0x00, 0x80, 0x00, 0x00, 0x10, 0x00, 0x00, 0, 0, 0, 0};
    for (int i = 0; i < 200; ++i) garbage.push_back(static_cast<std::uint8_t>(i * 37 + 11));
    auto junk = UnpackModuleData(garbage, 4096);
    ASSERT_TRUE(junk.has_value());
    EXPECT_LE(junk->bytes.size(), 4096u);
    // Complete must hold exactly when all 4096 bytes came out, and an incomplete result must carry
    // a decoder code other than LZMA_OK.
    EXPECT_EQ(junk->complete, junk->bytes.size() == 4096u);
    if (!junk->complete) {
        EXPECT_NE(DecoderCodeName(junk->decoderCode), "LZMA_OK");
    }

    // A requested size above kMaxUnpackedBytes yields no value. So does input shorter than the
    // 13-byte header, and a first byte the decoder rejects.
    EXPECT_FALSE(UnpackModuleData(garbage, kMaxUnpackedBytes + 1u).has_value());
    EXPECT_FALSE(UnpackModuleData(ByteView(garbage).first(12), 10).has_value());
    garbage[0] = 0xE1;  // properties beyond the valid range
    EXPECT_FALSE(UnpackModuleData(garbage, 10).has_value());
}

TEST(Packing, RefusesWhenThePackedFormDoesNotFit) {
    std::vector<std::uint8_t> noise(4000);
    std::uint32_t x = 99;
    // Taking bits 23 and up of each LCG step gives bytes with no pattern. Packed, they exceed 4000
    // bytes once the header is added, so packing fails with DoesNotFit.
    for (auto& b : noise) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 23);
    auto packed = PackModuleData(noise, noise.size());
    ASSERT_FALSE(packed.has_value());
    EXPECT_EQ(packed.error().code, ErrorCode::DoesNotFit);
    // A capacity of 13 is only the header, leaving no room for any stream.
    EXPECT_FALSE(PackModuleData(noise, 13).has_value());
}

}  // namespace
}  // namespace zelmor
