/*
 * Runs the built zelmor program's picture commands through the shell against an 80x60 BMP in a
 * temporary folder, checking exit statuses, output sizes and the last line printed. SetUp skips
 * the test when the binary is absent, and TearDown removes the folder. Run returns the exit
 * status, Output returns the final line of combined output, and P single-quotes a path in the
 * folder for the command line.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/file_io.h"
#include "fixtures/picture_fixtures.h"
#include "test_folders.h"

namespace zelmor {
namespace {

namespace fs = std::filesystem;

class PictureCommands : public ::testing::Test {
protected:
    void SetUp() override {
        binary_ = fs::path(ZELMOR_BINARY_DIR) / "zelmor";
        // This skip happens before folder_ is set, so TearDown's empty check finds nothing to
        // remove.
        if (!fs::exists(binary_)) GTEST_SKIP() << "zelmor not built";
        folder_ = fs::temp_directory_path() / ("zelmor_picture_cli_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        const auto bmp = testing::MakeBmpFile(80, 60, [](int x, int y) {
            // Each channel varies with position so the picture has detail. x * 3 peaks at 237 for
            // x = 79, within a byte.
            return testing::Rgb{std::uint8_t(x * 3), std::uint8_t(y * 4), std::uint8_t((x ^ y) & 0xFF)};
        });
        ASSERT_TRUE(WriteFileAtomic(folder_ / "in.bmp", bmp).has_value());
    }
    void TearDown() override {
        if (!folder_.empty()) fs::remove_all(folder_);
    }
    int Run(const std::string& args) {
        const int status = std::system((binary_.string() + " " + args + " >/dev/null 2>&1").c_str());
        // A run ended by a signal gives -1, which matches none of the expected statuses 0, 1 or 2.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Output(const std::string& args) { return testing::RunCommand(binary_.string() + " " + args + " 2>&1 | tail -1"); }
    std::string P(const char* name) { return "'" + (folder_ / name).string() + "'"; }
    fs::path binary_, folder_;
};

TEST_F(PictureCommands, FitEncodeDecode) {
    EXPECT_EQ(Run("picture fit " + P("in.bmp") + " --size 64x48 --budget 3000 -o " + P("fit.m1v")), 0);
    EXPECT_LE(fs::file_size(folder_ / "fit.m1v"), 3000u);
    EXPECT_EQ(Run("picture encode " + P("in.bmp") + " --size 64x48 --rate 400000 -o " + P("one.m1v")), 0);
    EXPECT_EQ(Run("picture decode " + P("one.m1v") + " -o " + P("out.bmp")), 0);
    // 54 header bytes plus 3 bytes per pixel: 54 + 64 × 48 × 3 = 9270. There is no row padding
    // because 192-byte rows are already a multiple of 4.
    EXPECT_EQ(fs::file_size(folder_ / "out.bmp"), 54u + 64 * 48 * 3);
    auto stream = ReadWholeFile(folder_ / "fit.m1v");
    ASSERT_TRUE(stream.has_value());
    EXPECT_TRUE(testing::DecodeWithLibavcodec(*stream).ok);
}

// The fit tells the quality reached and the bytes used of the budget, and why a budget is
// left unused.
TEST_F(PictureCommands, FitPrintsTheQualityAndTheBytesUsed) {
    const std::string used = Output("picture fit " + P("in.bmp") + " --size 64x48 --budget 500 -o " + P("fit.m1v"));
    const auto bytes = fs::file_size(folder_ / "fit.m1v");
    EXPECT_EQ(used.rfind("quality ", 0), 0u) << used;
    EXPECT_NE(used.find(" dB RGB PSNR, " + std::to_string(bytes) + " / 500 bytes of the budget"), std::string::npos) << used;
    EXPECT_EQ(used.find("finest"), std::string::npos) << used;
    const auto flat = testing::MakeBmpFile(64, 48, [](int, int) { return testing::Rgb{200, 30, 30}; });
    ASSERT_TRUE(WriteFileAtomic(folder_ / "flat.bmp", flat).has_value());
    const std::string finest = Output("picture fit " + P("flat.bmp") + " --size 64x48 --budget 3000 -o " + P("flat.m1v"));
    EXPECT_NE(finest.find("at its finest"), std::string::npos) << finest;
}

TEST_F(PictureCommands, RefusalsAndExitStatuses) {
    // Status 2 marks an unparsable command line or a rate of 0. Status 1 marks a well-formed
    // request that is refused, such as an odd size, a budget of 50 or a BMP given to decode.
    EXPECT_EQ(Run("picture"), 2);
    EXPECT_EQ(Run("picture bogus"), 2);
    EXPECT_EQ(Run("picture fit " + P("in.bmp") + " --size 64 --budget 3000 -o " + P("x.m1v")), 2);
    EXPECT_EQ(Run("picture encode " + P("in.bmp") + " --size 64x48 --rate 0 -o " + P("x.m1v")), 2);
    EXPECT_EQ(Run("picture fit " + P("in.bmp") + " --size 63x48 --budget 3000 -o " + P("x.m1v")), 1);
    EXPECT_EQ(Run("picture fit " + P("in.bmp") + " --size 64x48 --budget 50 -o " + P("x.m1v")), 1);
    EXPECT_EQ(Run("picture decode " + P("in.bmp") + " -o " + P("x.bmp")), 1);
    // A budget beyond the longest stream of that size is refused before anything is allocated.
    EXPECT_EQ(Run("picture fit " + P("in.bmp") + " --size 720x576 --budget 2147483647 -o " + P("x.m1v")), 1);
    // None of the refused runs may leave an output file behind.
    EXPECT_FALSE(fs::exists(folder_ / "x.m1v"));
    EXPECT_FALSE(fs::exists(folder_ / "x.bmp"));
}

}  // namespace
}  // namespace zelmor
