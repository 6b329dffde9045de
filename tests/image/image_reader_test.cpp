// The one-pass reader gives the walk and the map search that reading the file whole gives,
// also when headers, CRC ranges and a pattern match cross the boundaries of its pieces.
#include <gtest/gtest.h>

#include "common/file_io.h"
#include "common/limits.h"
#include "fixtures/temp_dir.h"
#include "fixtures/image_builder.h"
#include "font/font_library.h"
#include "image/image_reader.h"

namespace zelmor {
namespace {

using testing::TempDir;
using testing::WriteFileBytes;

TEST(ImageReader, MatchesTheWalkOfTheWholeFile) {
    TempDir dir;
    // The font locator's map search, fed each piece as the reader goes.
    const auto read = [](const std::filesystem::path& path, std::uint64_t limit, std::int64_t* found = nullptr) {
        MapTableSearch search;
        auto scanned = ReadAndWalkImage(path, limit, kImageLimitName, [&](ByteView readSoFar) { search.Feed(readSoFar); });
        if (found) *found = search.Found();
        return scanned;
    };
    // Rooms that put headers and CRC ranges across 256 KiB boundaries; one bad CRC, one
    // "NCRC"; the pattern's first match straddles a boundary, a decoy before 0x30000.
    std::vector<ModuleSpec> m(5);
    m[0].name = "bootloader";
    m[0].data.assign(1000, 1);
    m[0].room = (256 << 10) - 60;
    m[1].name = "across";
    m[1].data.assign(300000, 2);
    m[1].room = 300200;
    m[2].name = "bad";
    m[2].data.assign(200000, 3);
    m[2].breakCrc = true;
    m[2].room = 262144;
    m[3].name = "ncrc";
    m[3].noCrc = true;
    m[3].data.assign(5000, 4);
    m[3].room = 8192;
    m[4].name = "tail";
    m[4].data.assign(100000, 5);
    m[4].last = true;
    auto bytes = BuildImage(m, 2 << 20);
    const std::size_t match = (1 << 20) - 2;
    bytes[match] = 0xA2, bytes[match + 1] = 0xB0, bytes[match + 2] = 0x11, bytes[match + 3] = 0x96;
    bytes[0x20000] = 0xA2, bytes[0x20001] = 0xB0, bytes[0x20002] = 0x00, bytes[0x20003] = 0x96;
    // A match starting 1, 2 or 3 bytes before a piece boundary (pieces are a power of two
    // of at most 1 MiB), or right on it, is found; the decoy before the search start is not.
    for (const std::size_t shift : {1u, 3u, 0u}) {
        auto moved = bytes;
        std::copy(bytes.begin() + match, bytes.begin() + match + 4, moved.begin() + (1 << 20) - shift);
        std::fill(moved.begin() + match, moved.begin() + match + 4, 0x00);
        std::copy(bytes.begin() + match, bytes.begin() + match + 4, moved.begin() + (1 << 20) - shift);
        WriteFileBytes(dir / "moved.bin", moved);
        std::int64_t found = -2;
        const auto scanned = read(dir / "moved.bin", kMaxImageBytes, &found);
        ASSERT_TRUE(scanned) << scanned.error().message;
        EXPECT_EQ(found, static_cast<std::int64_t>((1 << 20) - shift)) << shift;
        EXPECT_EQ(found, FindMapTable(moved)) << shift;
    }
    for (const std::size_t size : {bytes.size(), std::size_t{700000}}) {
        SCOPED_TRACE(size);
        const std::vector<std::uint8_t> image(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        WriteFileBytes(dir / "fw.bin", image);
        std::int64_t found = -2;
        const auto scanned = read(dir / "fw.bin", kMaxImageBytes, &found);
        ASSERT_TRUE(scanned) << scanned.error().message;
        ModuleTable expected;
        WalkModuleChain(image, expected);
        ASSERT_EQ(scanned->table.count, expected.count);
        EXPECT_EQ(scanned->table.damage, expected.damage);
        for (int i = 0; i < expected.count; ++i) {
            EXPECT_EQ(scanned->table.modules[i].crcBad, expected.modules[i].crcBad) << i;
            EXPECT_EQ(scanned->table.modules[i].start, expected.modules[i].start) << i;
        }
        EXPECT_TRUE(expected.modules[2].crcBad);
        EXPECT_EQ(found, size > match ? static_cast<std::int64_t>(match) : -1);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), scanned->bytes.begin(), scanned->bytes.end()));
    }
    // Not an image; a file past the limit and one that is not regular, refused unread.
    WriteFileBytes(dir / "junk.bin", std::vector<std::uint8_t>(5000, 7));
    const auto junk = read(dir / "junk.bin", kMaxImageBytes);
    ASSERT_FALSE(junk);
    EXPECT_EQ(junk.error().code, ErrorCode::NotAnImage);
    const auto large = read(dir / "junk.bin", 4999);
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error().code, ErrorCode::TooLarge);
    const auto device = read("/dev/zero", kMaxImageBytes);
    ASSERT_FALSE(device);
    EXPECT_EQ(device.error().code, ErrorCode::NotRegularFile);
}

}  // namespace
}  // namespace zelmor
