// The font, picture and video libraries are opened by the commands that need them, not at start:
// with a broken copy of one placed first on the loader's path, those commands fail naming
// it and write nothing, and the commands that need none of them run as before.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/image_builder.h"
#include "fixtures/picture_fixtures.h"
#include "fixtures/picture_image_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zelmor_cli.h"

namespace zelmor {
namespace {

using testing::ShellQuote;
using testing::WriteFileBytes;

struct LoadedLibraries : testing::ZelmorCliTest {
    void SetUp() override {
        testing::PictureImageSpec spec;
        spec.stream = testing::SmallPictureStream(64, 48);
        spec.pictureRoom = 0x8000;
        spec.nextFree = 2000;
        WriteFileBytes(dir / "fw.bin", testing::BuildPictureImage(spec));
        WriteFileBytes(dir / "in.m1v", spec.stream);
        WriteFileBytes(dir / "in.jpg", testing::MakeJpegFile(40, 30, [](std::int32_t x, std::int32_t y) {
                           return testing::Rgb{static_cast<std::uint8_t>(x * 6), static_cast<std::uint8_t>(y * 8), 70};
                       }));
        WriteFileBytes(dir / "in.bmp", testing::MakeBmpFile(40, 30, [](std::int32_t x, std::int32_t y) {
                           return testing::Rgb{static_cast<std::uint8_t>(x * 6), 90, static_cast<std::uint8_t>(y * 8)};
                       }));
    }
    // A folder holding a file that is no library under each of `sonames`.
    std::string BrokenLibraries(const std::string& name, const std::vector<std::string>& sonames) {
        std::filesystem::create_directory(dir / name);
        for (const auto& soname : sonames) {
            const std::string text = "not a shared library\n";
            WriteFileBytes(dir / name / soname, std::vector<std::uint8_t>(text.begin(), text.end()));
        }
        return ShellQuote((dir / name).string());
    }
    // `zelmor ARGS` with `libraries` first on the loader's path.
    int RunWith(const std::string& libraries, const std::string& args) {
        const std::string command =
            "LD_LIBRARY_PATH=" + libraries + " " + testing::ZelmorCommand() + " " + args + " 2>" + Q("stderr");
        return testing::RunCommand(command, nullptr);
    }
};

TEST_F(LoadedLibraries, ACommandWhoseLibraryCannotBeLoadedFailsNamingItAndWritesNothing) {
    // The dots picture is written first with the real libpng; the PNG import reads it.
    ASSERT_EQ(Run("dots " + Q("fw.bin") + " --count 2000 -o " + Q("dots.png")), 0) << Stderr();
    struct Case {
        const char* soname;
        std::string args;
        const char* output;  // the file the command writes, or nullptr
    };
    const std::vector<Case> cases = {
        {ZELMOR_FONTCONFIG_SONAME, "font glyph --code B0A1", nullptr},
        {ZELMOR_FREETYPE_SONAME, "font glyph --code B0A1", nullptr},
        {ZELMOR_PNG_SONAME, "dots " + Q("fw.bin") + " --count 2000 -o " + Q("out.png"), "out.png"},
        {ZELMOR_PNG_SONAME, "picture import " + Q("fw.bin") + " " + Q("dots.png") + " -o " + Q("out.bin"), "out.bin"},
        {ZELMOR_JPEG_SONAME, "picture import " + Q("fw.bin") + " " + Q("in.jpg") + " -o " + Q("out.bin"), "out.bin"},
        {ZELMOR_AVCODEC_SONAME, "picture decode " + Q("in.m1v") + " -o " + Q("out.bmp"), "out.bmp"},
        {ZELMOR_AVUTIL_SONAME, "picture decode " + Q("in.m1v") + " -o " + Q("out.bmp"), "out.bmp"},
        {ZELMOR_AVCODEC_SONAME, "picture export " + Q("fw.bin") + " -o " + Q("out.bmp"), "out.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.soname) + ": " + c.args);
        const std::string broken = BrokenLibraries(std::string("broken-") + c.soname, {c.soname});
        EXPECT_EQ(RunWith(broken, c.args), 1);
        EXPECT_NE(Stderr().find(std::string("无法载入共享库 ") + c.soname), std::string::npos) << Stderr();
        if (c.output) {
            EXPECT_FALSE(std::filesystem::exists(dir / c.output));
        }
        // The same command with the real library does its work.
        EXPECT_EQ(Run(c.args), 0) << Stderr();
        if (c.output) {
            EXPECT_TRUE(std::filesystem::exists(dir / c.output));
            std::filesystem::remove(dir / c.output);
        }
    }
}

TEST_F(LoadedLibraries, CommandsThatDrawAndReadNoPictureNeedNoneOfThem) {
    const std::string broken = BrokenLibraries(
        "broken", {ZELMOR_FONTCONFIG_SONAME, ZELMOR_FREETYPE_SONAME, ZELMOR_PNG_SONAME, ZELMOR_JPEG_SONAME,
                   ZELMOR_AVCODEC_SONAME, ZELMOR_AVUTIL_SONAME});
    struct Case {
        std::string args;
        int status;
    };
    const std::vector<Case> cases = {
        {"info " + Q("fw.bin"), 0},
        {"settings " + Q("fw.bin") + " --dwell 30 -o " + Q("set.bin"), 0},
        {"diff " + Q("fw.bin") + " " + Q("set.bin"), 1},  // they differ
        {"save " + Q("fw.bin") + " -o " + Q("saved.bin"), 0},
        {"picture import " + Q("fw.bin") + " " + Q("in.bmp") + " -o " + Q("out.bin"), 0},  // BMP: no library
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunWith(broken, c.args), c.status) << c.args << ": " << Stderr();
        EXPECT_EQ(Stderr().find("共享库"), std::string::npos) << c.args << ": " << Stderr();
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "out.bin"));
}

}  // namespace
}  // namespace zelmor
