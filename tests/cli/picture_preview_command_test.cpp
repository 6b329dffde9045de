// picture preview as a user runs it: the boot picture at a TV's 4:3 aspect, its size read
// back by ffprobe and its frames by ffmpeg.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/picture_image_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zelmor_cli.h"
#include "picture/tv_preview.h"

namespace zelmor {
namespace {

using testing::ReadFileBytes;
using testing::RunCommand;
using testing::WriteFileBytes;

struct PicturePreviewCli : testing::ZelmorCliTest {
    void Image(const std::string& name, int width, int height) {
        testing::PictureImageSpec spec;
        spec.stream = testing::SmallPictureStream(width, height);
        // The room is the stream's size plus 0x1000, so every test size fits.
        spec.pictureRoom = static_cast<std::int64_t>(spec.stream.size()) + 0x1000;
        WriteFileBytes(dir / name, testing::BuildPictureImage(spec));
    }
    std::string Size(const std::string& png) {
        std::string out;
        // ffprobe prints one "width,height,pix_fmt" line for the first video stream, for example
        // "768,576,rgb24".
        RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=width,height,pix_fmt -of csv=p=0 " + Q(png), &out);
        return out;
    }
    // The PNG's pixels as 0xRRGGBB, row after row.
    std::vector<std::uint32_t> Pixels(const std::string& png) {
        // ffmpeg writes the raw rgb24 pixels beside the PNG. The loop packs each three bytes into
        // one value and drops any trailing bytes short of a whole pixel.
        EXPECT_EQ(RunCommand("ffmpeg -loglevel error -y -i " + Q(png) + " -f rawvideo -pix_fmt rgb24 " + Q(png + ".rgb")), 0);
        const auto rgb = ReadFileBytes(dir / (png + ".rgb"));
        std::vector<std::uint32_t> pixels;
        for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
            pixels.push_back(static_cast<std::uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]));
        return pixels;
    }
};

TEST_F(PicturePreviewCli, TvSizesAndSafeFrames) {
    struct Case {
        int width, height;
        const char* shown;
        const char* note;
    };
    // The 720-wide and 352x288 pictures widen, and the 352x240 one narrows, each to its TV's 4:3
    // display size.
    for (const Case& c : {Case{720, 576, "768,576,rgb24", "(PAL): 720x576 显示为 768x576"},
                          Case{352, 288, "384,288,rgb24", "(PAL): 352x288 显示为 384x288"},
                          Case{352, 240, "320,240,rgb24", "(NTSC): 352x240 显示为 320x240"}}) {
        SCOPED_TRACE(c.shown);
        Image("fw.bin", c.width, c.height);
        std::string out;
        ASSERT_EQ(Run("picture preview " + Q("fw.bin") + " -o " + Q("tv.png"), &out), 0) << Stderr();
        EXPECT_NE(out.find(c.note), std::string::npos) << out;
        EXPECT_EQ(Size("tv.png"), std::string(c.shown) + "\n");
        ASSERT_EQ(Run("picture preview " + Q("fw.bin") + " --safe -o " + Q("safe.png")), 0) << Stderr();
        const auto plain = Pixels("tv.png");
        const auto safe = Pixels("safe.png");
        // The expected display size and frame edges come from the same TvDisplaySize and
        // SafeAreaOf the command uses.
        const TvDisplay d = TvDisplaySize(c.width, c.height);
        ASSERT_EQ(safe.size(), static_cast<std::size_t>(d.width * d.height));
        const auto at = [&](const std::vector<std::uint32_t>& p, int x, int y) { return p[static_cast<std::size_t>(y * d.width + x)]; };
        for (const auto& [percent, colour] : {std::pair{kActionSafePercent, kActionSafeColour}, std::pair{kTitleSafePercent, kTitleSafeColour}}) {
            const SafeArea a = SafeAreaOf(d.width, d.height, percent);
            // Each frame is checked where it crosses the picture's middle row and middle column.
            EXPECT_EQ(at(safe, a.left, d.height / 2), colour);
            EXPECT_EQ(at(safe, a.right, d.height / 2), colour);
            EXPECT_EQ(at(safe, d.width / 2, a.top), colour);
            EXPECT_EQ(at(safe, d.width / 2, a.bottom), colour);
        }
        // Outside the frames the two pictures are the same.
        EXPECT_EQ(at(safe, d.width / 2, d.height / 2), at(plain, d.width / 2, d.height / 2));
        // The centre and the top-left corner, both outside the frames, must match the plain
        // preview.
        EXPECT_EQ(at(safe, 0, 0), at(plain, 0, 0));
    }
}

TEST_F(PicturePreviewCli, OtherSizesKeepSquarePixelsAndRefusals) {
    Image("fw.bin", 64, 48);
    ASSERT_EQ(Run("picture preview " + Q("fw.bin") + " -o " + Q("sq.png")), 0) << Stderr();
    // A 64x48 picture is no TV size, so it keeps square pixels and stderr carries the square-pixel
    // note.
    EXPECT_EQ(Size("sq.png"), "64,48,rgb24\n");
    EXPECT_NE(Stderr().find("按方形像素显示"), std::string::npos) << Stderr();
    // An -o naming the input, a missing -o and the unknown --frames option are usage errors with
    // status 2. A missing image fails with status 1.
    EXPECT_EQ(Run("picture preview " + Q("fw.bin") + " -o " + Q("fw.bin")), 2);
    EXPECT_EQ(Run("picture preview " + Q("fw.bin")), 2);
    EXPECT_EQ(Run("picture preview " + Q("fw.bin") + " --frames -o " + Q("x.png")), 2);
    EXPECT_EQ(Run("picture preview " + Q("nowhere.bin") + " -o " + Q("x.png")), 1);
}

}  // namespace
}  // namespace zelmor
