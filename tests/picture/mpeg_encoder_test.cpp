/*
 * Checks the MPEG picture encoder on synthetic planes: the bit fields and byte layout of the
 * stream, refusal of sizes, rates and buffers it cannot serve, the match between predicted and
 * encoded length, and decoding by libavcodec and ffprobe. Planes views one buffer as Y, Cb and Cr.
 * Encode runs the one-call encoder into a roomy buffer, and Bits reads fields back out of the
 * result.
 */
#include "picture/mpeg_encoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/bmp.h"
#include "fixtures/picture_fixtures.h"
#include "picture/colour_convert.h"

namespace zelmor {
namespace {

using testing::DecodeWithLibavcodec;
using testing::MakeDetailedPlanes;
using testing::Psnr;

// Luma comes first, then two quarter-size chroma planes found at CbPlaneOffset and CrPlaneOffset,
// each (width / 2) × (height / 2) bytes: 176 × 144 = 25344 for 352x288.
struct Planes {
    std::vector<std::uint8_t> bytes;
    std::int32_t width, height;
    ByteView Y() const { return ByteView(bytes).subspan(0, static_cast<std::size_t>(width) * height); }
    ByteView Cb() const {
        return ByteView(bytes).subspan(static_cast<std::size_t>(CbPlaneOffset(width, height)),
                                       static_cast<std::size_t>((width / 2) * (height / 2)));
    }
    ByteView Cr() const {
        return ByteView(bytes).subspan(static_cast<std::size_t>(CrPlaneOffset(width, height)),
                                       static_cast<std::size_t>((width / 2) * (height / 2)));
    }
};

Planes Detailed(std::int32_t width, std::int32_t height) { return {MakeDetailedPlanes(width, height), width, height}; }

std::vector<std::uint8_t> Encode(const Planes& p, std::int32_t rate) {
    // The room is BmpFileBytes for the picture plus 4096, which the tests assume every stream fits
    // into. On failure the vector shrinks to empty, so the callers' size checks fail instead of
    // reading stale bytes.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(BmpFileBytes(p.width, p.height)) + 4096);
    auto length = EncodeMpegPicture(p.Y(), p.Cb(), p.Cr(), out, p.width, p.height, rate);
    EXPECT_TRUE(length.has_value()) << (length ? "" : length.error().message);
    out.resize(length ? static_cast<std::size_t>(*length) : 0);
    return out;
}

// Reads count bits from bit firstBit, taking each byte's most significant bit first. For example,
// bit 44 is in byte 5 at shift 7 - 4 = 3. count must be at most 32 and all the bits must lie
// inside s.
std::uint32_t Bits(ByteView s, int firstBit, int count) {
    std::uint32_t v = 0;
    for (int i = 0; i < count; ++i) v = (v << 1) | ((s[(firstBit + i) / 8] >> (7 - (firstBit + i) % 8)) & 1);
    return v;
}

TEST(MpegEncoder, SequenceHeaderFields) {
    struct Case {
        std::int32_t width, height, rate;
        std::uint32_t rateField;
        int constrained;
    };
    // Each expected 18-bit field is the rate in units of 400, rounded up: 100000000 / 400 =
    // 250000, 195312 / 400 = 488.28 gives 489, and 400 gives 1. The constrained bit is expected
    // only in the 352x288 cases.
    for (const Case c : {Case{720, 576, 100000000, 250000, 0}, Case{352, 288, 195312, 489, 1},
                         Case{640, 480, 1000000, 2500, 0}, Case{352, 288, 400, 1, 1}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const auto stream = Encode(Detailed(c.width, c.height), c.rate);
        ASSERT_GE(stream.size(), 52u);
        EXPECT_EQ(Bits(stream, 0, 32), 0x1B3u);
        EXPECT_EQ(Bits(stream, 32, 12), static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(Bits(stream, 44, 12), static_cast<std::uint32_t>(c.height));
        EXPECT_EQ(Bits(stream, 56, 4), 8u);
        EXPECT_EQ(Bits(stream, 60, 4), 3u);
        EXPECT_EQ(Bits(stream, 64, 18), c.rateField);
        EXPECT_EQ(Bits(stream, 82, 1), 1u);
        EXPECT_EQ(Bits(stream, 83, 10), 20u);
        EXPECT_EQ(Bits(stream, 93, 1), static_cast<std::uint32_t>(c.constrained));
        EXPECT_EQ(Bits(stream, 94, 2), 0u);
        // User data right after the 12-byte sequence header, then the group and the picture.
        const std::vector<std::uint8_t> user = {0, 0, 1, 0xB2};
        EXPECT_TRUE(std::equal(user.begin(), user.end(), stream.begin() + 12));
        // The 16 bytes from offset 16 must equal the identification text exactly, which fixes the
        // offsets of the group and picture that follow.
        EXPECT_EQ(std::string(stream.begin() + 16, stream.begin() + 32), kIdentificationText);
        const std::vector<std::uint8_t> group = {0, 0, 1, 0xB8, 0x00, 0x08, 0x00, 0x40};
        EXPECT_TRUE(std::equal(group.begin(), group.end(), stream.begin() + 32));
        // The picture header starts at byte 40: a 10-bit field of 0, then three bits holding 1.
        // The next start code, 0x101, begins at byte 48.
        EXPECT_EQ(Bits(stream, 40 * 8, 32), 0x100u);
        EXPECT_EQ(Bits(stream, 44 * 8, 10), 0u);
        EXPECT_EQ(Bits(stream, 44 * 8 + 10, 3), 1u);
        EXPECT_EQ(Bits(stream, 48 * 8, 32), 0x101u);
        const std::vector<std::uint8_t> end = {0, 0, 1, 0xB7};
        EXPECT_TRUE(std::equal(end.begin(), end.end(), stream.end() - 4));
    }
}

TEST(MpegEncoder, StreamBeginsWithTheSizeBytes) {
    const auto stream = Encode(Detailed(720, 576), 4000000);
    const std::vector<std::uint8_t> begin = {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40};
    EXPECT_TRUE(std::equal(begin.begin(), begin.end(), stream.begin()));
}

TEST(MpegEncoder, RefusesWhatTheStreamCannotCarry) {
    const Planes p = Detailed(64, 64);
    std::vector<std::uint8_t> out(1 << 16);
    struct Case {
        std::int32_t width, height, rate;
    };
    // Refused cases: zero sides, a side of 63, a width of 4096 that no 12-bit field holds, a
    // height of 2816, and rates of zero, below zero or one above kMaxMpegBitRate. The call after
    // the loop shows the maximum rate itself is accepted.
    for (const Case c : {Case{0, 64, 1000000}, Case{64, 0, 1000000}, Case{63, 64, 1000000}, Case{64, 63, 1000000},
                         Case{4096, 64, 1000000}, Case{64, 2816, 1000000}, Case{64, 64, 0}, Case{64, 64, -5},
                         Case{64, 64, kMaxMpegBitRate + 1}}) {
        auto r = EncodeMpegPicture(p.Y(), p.Cb(), p.Cr(), out, c.width, c.height, c.rate);
        EXPECT_FALSE(r.has_value()) << c.width << "x" << c.height << " at " << c.rate;
    }
    EXPECT_TRUE(EncodeMpegPicture(p.Y(), p.Cb(), p.Cr(), out, 64, 64, kMaxMpegBitRate).has_value());
    // Planes shorter than the size are refused, not read past.
    EXPECT_FALSE(EncodeMpegPicture(p.Y().first(100), p.Cb(), p.Cr(), out, 64, 64, 1000000).has_value());
}

TEST(MpegEncoder, StreamThatPassesTheBufferDoesNotFit) {
    const Planes p = Detailed(96, 64);
    const auto full = Encode(p, 2000000);
    for (std::size_t room : {std::size_t{0}, std::size_t{10}, full.size() - 1}) {
        // The 16 bytes past the allowed room are filled with 0xEE and checked afterwards, so a
        // refused encode must write nothing beyond the view it was given.
        std::vector<std::uint8_t> out(room + 16, 0xEE);
        auto r = EncodeMpegPicture(p.Y(), p.Cb(), p.Cr(), MutableByteView(out).first(room), 96, 64, 2000000);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().code, ErrorCode::DoesNotFit);
        for (std::size_t i = room; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE);
    }
    // A buffer of exactly the stream's length must give the same bytes as the roomy one, so the
    // output does not depend on spare space.
    std::vector<std::uint8_t> exact(full.size());
    auto r = EncodeMpegPicture(p.Y(), p.Cb(), p.Cr(), exact, 96, 64, 2000000);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(exact, full);
}

// Length follows d / 200 within 3 % between the coarsest and the finest scale, never
// falls when d grows, and repeats for the same rate.
TEST(MpegEncoder, LengthFollowsTheRate) {
    const Planes p = Detailed(352, 288);
    auto picture = MpegIntraPicture::Analyse(p.Y(), p.Cb(), p.Cr(), 352, 288);
    ASSERT_TRUE(picture.has_value());
    std::vector<std::uint8_t> out(1 << 20);
    // floor and ceiling are the predicted lengths at the smallest and largest rates, and they must
    // span at least a factor of three.
    const std::int64_t floor = picture->PredictLength(400), ceiling = picture->PredictLength(kMaxMpegBitRate);
    ASSERT_LT(floor * 3, ceiling);
    std::int64_t previous = 0;
    int inside = 0;
    // The rate grows 5 % per step (100000, 105000, 110250, ...) up to 1.1 × 200 × ceiling. This
    // passes the rate whose ideal d / 200 equals the longest stream, so the top of the range is
    // swept too.
    for (std::int32_t rate = 100000; rate < 200 * ceiling * 11 / 10; rate = rate * 21 / 20) {
        auto length = picture->Encode(rate, out);
        ASSERT_TRUE(length.has_value());
        EXPECT_EQ(*length, picture->PredictLength(rate));
        EXPECT_GE(*length, previous) << "rate " << rate;
        previous = *length;
        const double ideal = rate / 200.0;
        // Lengths cannot follow d / 200 beyond floor or ceiling, so only ideals at least 3 %
        // inside both ends are held to the tolerance, and more than ten such rates must occur.
        if (ideal > floor * 1.03 && ideal < ceiling * 0.97) {
            ++inside;
            EXPECT_NEAR(*length, ideal, ideal * 0.03) << "rate " << rate;
        }
    }
    EXPECT_GT(inside, 10);
    auto again = EncodeMpegPicture(p.Y(), p.Cb(), p.Cr(), out, 352, 288, 3000000);
    auto first = picture->Encode(3000000, out);
    ASSERT_TRUE(again.has_value() && first.has_value());
    EXPECT_EQ(*again, *first);
}

// Every stream decodes with libavcodec as one MPEG-1 picture of the right size, close to
// its source: at least 30 dB luma at 2 bits per pixel, 24 dB at the coarsest scale.
TEST(MpegEncoder, DecodesWithLibavcodecCloseToTheSource) {
    struct Case {
        std::int32_t width, height, rate;
        double minimumPsnr;
    };
    // The cases include sides that are not multiples of 16, the smallest rate with a 24 dB floor,
    // and the largest rate with 40 dB.
    for (const Case c : {Case{352, 288, 352 * 288 * 2 * 25, 30.0}, Case{100, 50, 100 * 50 * 2 * 25, 30.0},
                         Case{18, 2, 1000000, 30.0}, Case{176, 144, 400, 24.0},
                         Case{64, 48, kMaxMpegBitRate, 40.0}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.rate));
        const Planes p = Detailed(c.width, c.height);
        const auto stream = Encode(p, c.rate);
        const auto decoded = DecodeWithLibavcodec(stream);
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.codec, "mpeg1video");
        EXPECT_EQ(decoded.width, c.width);
        EXPECT_EQ(decoded.height, c.height);
        EXPECT_GE(Psnr(p.Y(), decoded.y), c.minimumPsnr);
        EXPECT_GE(Psnr(p.Cb(), decoded.cb), c.minimumPsnr);
    }
}

TEST(MpegEncoder, FfprobeSeesOneMpeg1Picture) {
    if (testing::RunCommand("command -v ffprobe").empty()) GTEST_SKIP() << "ffprobe not installed";
    const auto stream = Encode(Detailed(720, 576), 2000000);
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("zelmor_probe_" + std::to_string(::getpid()) + ".m1v");
    // The stream goes to a raw .m1v file named by process id, which is removed before the
    // comparison so a mismatch leaves no file behind.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()),
                                                static_cast<std::streamsize>(stream.size()));
    const std::string probe = testing::RunCommand(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=codec_name,width,height,nb_read_frames -of csv=p=0 '" + path.string() + "' 2>&1");
    std::filesystem::remove(path);
    EXPECT_EQ(probe, "mpeg1video,720,576,1\n");
}

}  // namespace
}  // namespace zelmor
