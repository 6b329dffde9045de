// The picture module on the command line: the "pictureModule" report, picture export
// and import with module moves, and the settings command; JSON read back with python3.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/image_builder.h"
#include "fixtures/picture_fixtures.h"
#include "fixtures/picture_image_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zelmor_cli.h"
#include "image/module_table.h"

namespace zelmor {
namespace {

using testing::ReadFileBytes;
using testing::ShellQuote;
using testing::TempDir;
using testing::WriteFileBytes;

// Each test gets an image with a 64x48 picture, a picture room of 0x8000 bytes and a next-free
// value of 2000. It also gets a 96x64 gradient BMP to import.
struct PictureCli : testing::ZelmorCliTest {
    std::string image = (dir / "fw.bin").string();

    void SetUp() override {
        testing::PictureImageSpec spec;
        spec.stream = testing::SmallPictureStream(64, 48);
        spec.pictureRoom = 0x8000;
        spec.nextFree = 2000;
        WriteFileBytes(image, testing::BuildPictureImage(spec));
        WriteFileBytes(dir / "in.bmp", testing::MakeBmpFile(96, 64, [](std::int32_t x, std::int32_t y) {
                           return testing::Rgb{static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(y * 3), 90};
                       }));
    }


    // Runs a python3 check over `zelmor info --json FILE` (the report in d).
    int CheckInfo(const std::string& file, const std::string& assertions) {
        // If info fails, -1 is returned and the assertions never run. Otherwise the python3 exit
        // status is returned, which is 0 only when every assert passes, with p bound to
        // pictureModule and m to modules.
        std::string json;
        if (Run("info --json " + Q(file), &json) != 0) return -1;
        return testing::RunCommand("printf '%s' " + ShellQuote(json) + " | python3 -c \"import json,sys; d=json.load(sys.stdin); " +
                          "p=d['pictureModule']; m=d['modules']; " + assertions + "\"", nullptr);
    }
};

TEST_F(PictureCli, InfoReportsThePictureModuleOrNull) {
    // The space is the room less 128, plus both gains: 32768 - 128 + 256 + 1920 = 34816.
    // pictureSize is compared with itself, so its value is left free.
    EXPECT_EQ(CheckInfo("fw.bin", "assert p=={'pictureSize': p['pictureSize'], 'pictureWidth': 64, 'pictureHeight': 48,"
                                  " 'zeroRunGain': 256, 'nextModuleGain': 1920, 'maxPictureSpace': 32768-128+256+1920,"
                                  " 'mode': 1, 'dwell': 9}, p"),
              0);
    // An image built without a picture module must report pictureModule as null.
    std::vector<ModuleSpec> plain(2);
    plain[0].name = "bootloader";
    plain[0].data.assign(100, 1);
    plain[1].name = "main";
    plain[1].data.assign(100, 2);
    plain[1].last = true;
    WriteFileBytes(dir / "plain.bin", BuildImage(plain, 4096));
    EXPECT_EQ(CheckInfo("plain.bin", "assert p is None"), 0);
}

TEST_F(PictureCli, ImportMovesModulesFitsAndFixesEveryCrc) {
    std::string out;
    ASSERT_EQ(Run("picture import " + Q("fw.bin") + " " + Q("in.bmp") + " --size 96x64 -o " + Q("new.bin"), &out), 0);
    // The budget is 0x8000 + 256 + 1920 - 128 = 34816, the same sum as the reported
    // maxPictureSpace.
    const std::int32_t budget = 0x8000 + 256 + 1920 - 128;
    EXPECT_NE(out.find("budget " + std::to_string(budget) + " attempts 1 "), std::string::npos) << out;
    // Both gains, 256 and 1920, are reported as moved.
    EXPECT_NE(out.find("moved 256 1920"), std::string::npos) << out;
    EXPECT_NE(out.find(" dB RGB PSNR, "), std::string::npos) << out;
    EXPECT_NE(out.find(" / " + std::to_string(budget) + " bytes of the room"), std::string::npos) << out;
    // After the moves every module's CRC must check. The nextOffset of the first module must be
    // 128 + 900 + 300 - 256 = 1072, and that of the third must be 32768 + 256 + 1920 = 34944.
    EXPECT_EQ(CheckInfo("new.bin", "assert all(x['crcVerdict']=='CRC:正确!' for x in m), m;"
                                   "assert p['pictureWidth']==96 and p['pictureHeight']==64, p;"
                                   "assert m[0]['nextOffset']==128+900+300-256 and m[2]['nextOffset']==32768+256+1920"),
              0);
    ASSERT_EQ(Run("picture export " + Q("new.bin") + " -o " + Q("out.bmp")), 0);
    const auto bmp = ReadFileBytes(dir / "out.bmp");
    // A 96-pixel row is 288 bytes, already a multiple of 4, so no row padding is added. The file
    // size is 54 + 18432 = 18486.
    EXPECT_EQ(bmp.size(), 54u + 3 * 96 * 64);
    EXPECT_EQ(bmp[0], 'B');

    // Without --size the proposed size for the announced space is taken: 720 x 576.
    out.clear();
    // The import succeeds without --size, and the size it takes is read back from both its output
    // and the image.
    ASSERT_EQ(Run("picture import " + Q("fw.bin") + " " + Q("in.bmp") + " -o " + Q("proposed.bin"), &out), 0);
    EXPECT_NE(out.find("size 720x576"), std::string::npos) << out;
    EXPECT_EQ(CheckInfo("proposed.bin", "assert p['pictureWidth']==720 and p['pictureHeight']==576, p"), 0);
}

// Past 720x576 the receiver may not show the picture whole: a warning names the limit,
// and the import goes on with the user's size.
TEST_F(PictureCli, ImportPastTheAdvisedSizeWarnsAndGoesOn) {
    // The first two cases pass 720x576 in only one dimension each. 720x576 itself is not warned
    // about.
    const struct {
        const char* size;
        bool warned;
    } cases[] = {{"1024x64", true}, {"96x592", true}, {"720x576", false}, {"96x64", false}};
    for (const auto& c : cases) {
        ASSERT_EQ(Run("picture import " + Q("fw.bin") + " " + Q("in.bmp") + " --size " + c.size + " -o " + Q("big.bin")), 0)
            << c.size << Stderr();
        // Any stderr text containing "warning" counts as the warning.
        const bool warned = Stderr().find("warning") != std::string::npos;
        EXPECT_EQ(warned, c.warned) << c.size << Stderr();
        if (c.warned) {
            EXPECT_NE(Stderr().find(std::string(c.size) + " passes 720x576"), std::string::npos) << Stderr();
        }
        const std::string size(c.size);
        // The size text is split at the 'x', so "1024x64" becomes "1024" and "64" for the python3
        // check.
        const auto x = size.find('x');
        EXPECT_EQ(CheckInfo("big.bin", "assert p['pictureWidth']==" + size.substr(0, x) + " and p['pictureHeight']==" +
                                           size.substr(x + 1) + ", p"),
                  0)
            << c.size;
    }
}

TEST_F(PictureCli, ImportRefusalsWriteNothing) {
    WriteFileBytes(dir / "junk.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 2, 3});
    const struct {
        std::string args;
        int status;
    } cases[] = {
        {"picture import " + Q("fw.bin") + " " + Q("in.bmp") + " --size 96 -o " + Q("x.bin"), 2},
        {"picture import " + Q("fw.bin") + " " + Q("in.bmp") + " --size 97x64 -o " + Q("x.bin"), 1},
        {"picture import " + Q("fw.bin") + " " + Q("junk.gif") + " -o " + Q("x.bin"), 1},
        {"picture import " + Q("in.bmp") + " " + Q("in.bmp") + " -o " + Q("x.bin"), 1},
        {"picture import " + Q("fw.bin") + " " + Q("in.bmp") + " -o " + Q("fw.bin"), 2},
        {"picture import " + Q("fw.bin") + " " + Q("missing.bmp") + " -o " + Q("x.bin"), 1},
        {"picture export " + Q("fw.bin"), 2},
    };
    for (const auto& c : cases) EXPECT_EQ(Run(c.args), c.status) << c.args;
    // Across all the refusals, x.bin must never be created.
    EXPECT_FALSE(std::filesystem::exists(dir / "x.bin"));
}

TEST_F(PictureCli, ExportRefusesARoomWithoutAPicture) {
    testing::PictureImageSpec spec;
    // A stream of 300 zero bytes fills the room, which holds no picture for export to read.
    spec.stream.assign(300, 0x00);
    WriteFileBytes(dir / "blank.bin", testing::BuildPictureImage(spec));
    EXPECT_EQ(Run("picture export " + Q("blank.bin") + " -o " + Q("x.bmp")), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "x.bmp"));
}

TEST_F(PictureCli, SettingsStoresTheBytesAndFixesTheCrc) {
    std::string out;
    ASSERT_EQ(Run("settings " + Q("fw.bin") + " --dwell 30 -o " + Q("set.bin"), &out), 0);
    // Only --dwell is given, so the mode stays at the fixture's 1.
    EXPECT_EQ(out, "mode 1 dwell 30\n");
    EXPECT_EQ(CheckInfo("set.bin", "assert p['mode']==1 and p['dwell']==30, p;"
                                   "assert all(x['crcVerdict']=='CRC:正确!' for x in m), m"),
              0);
    // Both options can be given at once, and 255 is still an accepted dwell.
    ASSERT_EQ(Run("settings " + Q("set.bin") + " --mode 0 --dwell 255 -o " + Q("set2.bin")), 0);
    EXPECT_EQ(CheckInfo("set2.bin", "assert p['mode']==0 and p['dwell']==255, p"), 0);

    // A dwell of 256 and a mode of -1 are usage errors, and so is a run without -o. Each exits
    // with 2.
    EXPECT_EQ(Run("settings " + Q("fw.bin") + " --dwell 256 -o " + Q("x.bin")), 2);
    EXPECT_EQ(Run("settings " + Q("fw.bin") + " --mode -1 -o " + Q("x.bin")), 2);
    EXPECT_EQ(Run("settings " + Q("fw.bin") + " --mode 1"), 2);
    testing::PictureImageSpec spec;
    spec.pictureLast = true;  // no settings module
    WriteFileBytes(dir / "nosettings.bin", testing::BuildPictureImage(spec));
    // An image with no settings module fails with status 1 and writes nothing.
    EXPECT_EQ(Run("settings " + Q("nosettings.bin") + " --mode 1 -o " + Q("x.bin")), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "x.bin"));
}

}  // namespace
}  // namespace zelmor
