// What the command line refuses before it does any work, and with which exit status:
// unknown options (2, with the usage line), an output that is one of the inputs by any
// name (2), a target that is not a regular file (1, left as it was), a file that is not
// an image (1); and what it keeps of a replaced file. Also --help and --version.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/picture_fixtures.h"
#include "fixtures/picture_image_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zelmor_cli.h"
#include "zelmor_version.h"

namespace zelmor {
namespace {

using testing::ReadFileBytes;
using testing::WriteFileBytes;
using Bytes = std::vector<std::uint8_t>;

// Fixture that keeps the exact bytes each input file was written with, so a test can compare every
// file after a refused run.
struct Refusals : testing::ZelmorCliTest {
    Bytes image;
    Bytes data{'d', 'a', 't', 'a'};
    Bytes picture;
    // Written as list.txt and used as the text input of font import, font generate --text and font
    // dedupe.
    Bytes list{0xFF, 0xFE, 0x00, 0x4E, 0x01, 0x4E};
    Bytes stream;

    // The members are filled before the writes because ExpectInputsUnchanged compares the files on
    // disk against these same members.
    void SetUp() override {
        image = testing::BuildPictureImage({});
        // Red grows by 8 per column and green by 8 per row. For example, pixel (3, 2) is Rgb{24,
        // 16, 90}, and the largest value, at x = 31, is 248, which still fits a byte.
        picture = testing::MakeBmpFile(32, 24, [](std::int32_t x, std::int32_t y) {
            return testing::Rgb{static_cast<std::uint8_t>(x * 8), static_cast<std::uint8_t>(y * 8), 90};
        });
        stream = testing::SmallPictureStream();
        WriteFileBytes(dir / "fw.bin", image);
        WriteFileBytes(dir / "data.bin", data);
        WriteFileBytes(dir / "pic.bmp", picture);
        WriteFileBytes(dir / "list.txt", list);
        WriteFileBytes(dir / "pic.m1v", stream);
    }

    // Every input as it was written in SetUp.
    void ExpectInputsUnchanged(const std::string& label) {
        EXPECT_EQ(ReadFileBytes(dir / "fw.bin"), image) << label;
        EXPECT_EQ(ReadFileBytes(dir / "data.bin"), data) << label;
        EXPECT_EQ(ReadFileBytes(dir / "pic.bmp"), picture) << label;
        EXPECT_EQ(ReadFileBytes(dir / "list.txt"), list) << label;
        EXPECT_EQ(ReadFileBytes(dir / "pic.m1v"), stream) << label;
    }
};

// Each call has a misspelt or unknown option, an option its subcommand lacks, or a repeated -o.
// Each must exit 2, print the usage line on stderr and create no out.
TEST_F(Refusals, UnknownOptionsAreUsageErrorsWithTheUsageLine) {
    const std::string fw = Q("fw.bin"), out = Q("out");
    const std::vector<std::string> calls{
        "info " + fw + " --jsno",
        "save " + fw + " --bogus -o " + out,
        "export " + fw + " 1 -o " + out + " --force",
        "import " + fw + " 1 " + Q("data.bin") + " -o " + out + " -x",
        "font show " + fw + " -o " + out + " --al",
        "font glyph 中 -o " + out,
        "font generate --standard --bold -o " + out,
        "picture decode " + Q("pic.m1v") + " -o " + out + " --quiet",
        "picture import " + fw + " " + Q("pic.bmp") + " --sise 64x48 -o " + out,
        "settings " + fw + " --mod 1 -o " + out,
        "dots " + fw + " --colour red -o " + out,
        "save " + fw + " -o " + out + " -o " + Q("second"),
        "--bogus",
    };
    for (const std::string& call : calls) {
        EXPECT_EQ(Run(call), 2) << call;
        EXPECT_NE(Stderr().find("usage:"), std::string::npos) << call << ": " << Stderr();
        // This is checked after every call, so the call that first writes out is the one the
        // failure names.
        EXPECT_FALSE(std::filesystem::exists(dir / "out")) << call;
    }
    // "--" ends the options: what follows is a name, even when it starts with "-".
    WriteFileBytes(dir / "-fw.bin", image);
    // Without the "--" the parser would take -fw.bin as an option; with it, the save succeeds.
    EXPECT_EQ(Run("save -o " + out + " -- " + Q("-fw.bin")), 0) << Stderr();
}

// Each call names an input again as its output. It does so directly, through a symlink, through a
// hard link, through a path with sub/.. in it, or as the image itself. Every case must exit 2 with
// the message, and all five inputs must stay byte-equal.
TEST_F(Refusals, AnOutputThatIsAnInputIsAUsageErrorAndNothingIsWritten) {
    std::filesystem::create_symlink(dir / "data.bin", dir / "data-link");
    std::filesystem::create_hard_link(dir / "pic.bmp", dir / "pic-hard.bmp");
    const std::string fw = Q("fw.bin");
    const std::vector<std::string> calls{
        "import " + fw + " 2 " + Q("data.bin") + " -o " + Q("data.bin"),
        "import " + fw + " 2 " + Q("data.bin") + " -o " + Q("data-link"),
        "import-segment " + fw + " 2 " + Q("data-link") + " -o " + Q("data.bin"),
        "picture import " + fw + " " + Q("pic.bmp") + " -o " + Q("pic.bmp"),
        "picture import " + fw + " " + Q("pic.bmp") + " -o " + Q("pic-hard.bmp"),
        "font import " + fw + " " + Q("list.txt") + " -o " + Q("list.txt"),
        "picture decode " + Q("pic.m1v") + " -o " + Q("pic.m1v"),
        "picture encode " + Q("pic.bmp") + " --size 32x16 --rate 900000 -o " + Q("pic.bmp"),
        "font generate --text " + Q("list.txt") + " -o " + Q("list.txt"),
        "font dedupe " + Q("list.txt") + " -o " + Q("list.txt"),
        "save " + fw + " -o " + Q("sub/../fw.bin"),
        "settings " + fw + " --mode 0 -o " + fw,
    };
    // sub must exist so that sub/../fw.bin resolves to fw.bin. It is created before the first run.
    std::filesystem::create_directory(dir / "sub");
    for (const std::string& call : calls) {
        EXPECT_EQ(Run(call), 2) << call << ": " << Stderr();
        EXPECT_NE(Stderr().find("输出文件不能是输入文件"), std::string::npos) << call << ": " << Stderr();
        ExpectInputsUnchanged(call);
    }
}

// The targets are a FIFO, a symlink to /dev/null, /dev/null itself and a directory. save, export
// and picture export must each exit 1 with the not-a-regular-file message.
TEST_F(Refusals, TargetsThatAreNotRegularFilesAreRefusedAndLeftAsTheyWere) {
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/null", dir / "null-link");
    const std::string fw = Q("fw.bin");
    for (const std::string& target : {Q("fifo"), Q("null-link"), std::string("/dev/null"), Q("sub")}) {
        // create_directories does nothing when sub already exists, so calling it on each round
        // only makes sure sub is there.
        std::filesystem::create_directories(dir / "sub");
        for (const std::string& call : {"save " + fw + " -o " + target, "export " + fw + " 1 -o " + target,
                                        "picture export " + fw + " -o " + target}) {
            EXPECT_EQ(Run(call), 1) << call;
            EXPECT_NE(Stderr().find("不是普通文件"), std::string::npos) << call << ": " << Stderr();
        }
    }
    // Each target must still be its own kind and sub must still be empty, so no refused run
    // replaced or filled any of them.
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "null-link"));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "sub"));
    ExpectInputsUnchanged("non-regular targets");
}

// The mode is checked with two values so that a writer that always applied one fixed mode could
// not pass both rounds.
TEST_F(Refusals, AReplacedOutputKeepsItsMode) {
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}}) {
        // The three-byte file is rewritten on each round, so the later size check shows the save
        // replaced it with the whole image.
        WriteFileBytes(dir / "out.bin", {1, 2, 3});
        ASSERT_EQ(::chmod((dir / "out.bin").c_str(), mode), 0);
        ASSERT_EQ(Run("save " + Q("fw.bin") + " -o " + Q("out.bin")), 0) << Stderr();
        struct stat info {};
        ASSERT_EQ(::stat((dir / "out.bin").c_str(), &info), 0);
        // Only the permission bits are compared. The file-type bits of st_mode are masked off by
        // 07777.
        EXPECT_EQ(info.st_mode & 07777, mode);
        EXPECT_EQ(ReadFileBytes(dir / "out.bin").size(), image.size());
    }
}

TEST_F(Refusals, AFileThatIsNotAnImageIsARefusedInput) {
    // 4096 spaces are not a firmware image. Every command that reads an image must exit 1 and name
    // that reason.
    WriteFileBytes(dir / "junk.bin", Bytes(4096, 0x20));
    for (const std::string& call : {"info " + Q("junk.bin"), "info --json " + Q("junk.bin"),
                                    "save " + Q("junk.bin") + " -o " + Q("out"),
                                    "export " + Q("junk.bin") + " 1 -o " + Q("out")}) {
        EXPECT_EQ(Run(call), 1) << call;
        EXPECT_NE(Stderr().find("不是固件文件"), std::string::npos) << call << ": " << Stderr();
    }
}

// Help and version go to stdout and exit 0.
TEST_F(Refusals, HelpAndVersionAnswerOnStdout) {
    std::string out;
    ASSERT_EQ(Run("--version", &out), 0);
    // The version line must match exactly: the program name, one space, kVersion and a newline,
    // with nothing else.
    EXPECT_EQ(out, std::string("zelmor ") + kVersion + "\n");
    for (const std::string& call : std::vector<std::string>{"--help", "info --help", "font generate --help", "picture fit --help",
                                    "save " + Q("missing") + " -o x --help"}) {
        out.clear();
        EXPECT_EQ(Run(call, &out), 0) << call;
        EXPECT_NE(out.find("usage:"), std::string::npos) << call << ": " << out;
    }
}

}  // namespace
}  // namespace zelmor
