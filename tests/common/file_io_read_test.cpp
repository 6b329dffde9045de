// Whole-file reads: regular files of every size class, files that do not show their size,
// and the refusals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/file_io.h"

namespace zelmor {
namespace {

class ReadWholeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() / ("zelmor_read_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const auto path = folder_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::filesystem::path folder_;
};

std::vector<std::uint8_t> RandomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(generator());
    return bytes;
}

TEST_F(ReadWholeFileTest, RegularFilesComeBackByteForByte) {
    // Empty, small, around the 64 KiB read chunk, and past the size where large pages are asked for.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65535}, std::size_t{65536},
                                   std::size_t{65537}, (std::size_t{4} << 20) - 1, (std::size_t{5} << 20) + 3}) {
        const auto bytes = RandomBytes(size, static_cast<std::uint32_t>(size));
        const auto read = ReadWholeFile(Write("file" + std::to_string(size), bytes));
        ASSERT_TRUE(read.has_value()) << size << ": " << read.error().message;
        ASSERT_EQ(read->size(), size);
        EXPECT_TRUE(*read == bytes) << size;
    }
}

TEST_F(ReadWholeFileTest, FilesThatDoNotShowTheirSizeAreReadToTheEnd) {
    // /proc files report a size of zero.
    const auto status = ReadWholeFile("/proc/self/status");
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(std::string(status->begin(), status->end()).find("Name:"), std::string::npos);

    // A pipe delivers in pieces and has no size at all.
    const auto fifo = folder_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto bytes = RandomBytes(300000, 1);
    std::thread writer([&] {
        std::ofstream out(fifo, std::ios::binary);
        for (std::size_t at = 0; at < bytes.size(); at += 1000)
            out.write(reinterpret_cast<const char*>(bytes.data() + at), 1000).flush();
    });
    const auto read = ReadWholeFile(fifo);
    writer.join();
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_TRUE(*read == bytes);
}

TEST_F(ReadWholeFileTest, RefusalsNameTheFile) {
    const auto missing = ReadWholeFile(folder_ / "missing.bin");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code, ErrorCode::Io);
    EXPECT_NE(missing.error().message.find("missing.bin"), std::string::npos);

    const auto folder = ReadWholeFile(folder_);
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().code, ErrorCode::Io);

    // A sparse file one byte past the limit is refused from its size, before any reading.
    const auto huge = folder_ / "huge.bin";
    const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kMaxFileBytes + 1)), 0);
    ::close(fd);
    const auto too_large = ReadWholeFile(huge);
    ASSERT_FALSE(too_large.has_value());
    EXPECT_EQ(too_large.error().code, ErrorCode::TooLarge);
}

// Another process cutting or extending an input while it is read: the read is refused,
// and nothing was mapped that could take the reader down with a signal.
TEST_F(ReadWholeFileTest, AnInputThatChangesSizeWhileReadIsRefused) {
    const auto bytes = RandomBytes(std::size_t{1} << 20, 5);
    struct Case {
        const char* name;
        off_t newSize;
    };
    for (const Case c : {Case{"cut to nothing", 0}, Case{"cut in the middle", 300000}, Case{"grown", (1 << 20) + 1}}) {
        SCOPED_TRACE(c.name);
        const auto path = Write("changing.bin", bytes);
        int pieces = 0;
        const auto read = ReadInputFile(path, kMaxFileBytes, "a test file", [&](ByteView readSoFar, std::size_t pieceStart) {
            if (pieces++ == 0) {
                EXPECT_EQ(pieceStart, 0u);
                EXPECT_GT(readSoFar.size(), 0u);
                ASSERT_EQ(::truncate(path.c_str(), c.newSize), 0);
            }
        });
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().code, ErrorCode::Io);
        EXPECT_NE(read.error().message.find("changing.bin"), std::string::npos);
    }
    // Unchanged, the pieces arrive in order and cover the file once.
    const auto path = Write("steady.bin", bytes);
    std::size_t covered = 0;
    const auto read = ReadInputFile(path, kMaxFileBytes, "a test file", [&](ByteView readSoFar, std::size_t pieceStart) {
        EXPECT_EQ(pieceStart, covered);
        covered = readSoFar.size();
    });
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(covered, bytes.size());
    EXPECT_TRUE(*read == bytes);
}

}  // namespace
}  // namespace zelmor
