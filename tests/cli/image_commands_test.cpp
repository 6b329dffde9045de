// The `zelmor` command line as a user runs it: exit statuses, outputs, refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/image_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zelmor_cli.h"
#include "image/lzma_packing.h"
#include "image/module_table.h"

namespace zelmor {
namespace {

using testing::ReadFileBytes;
using testing::RunCommand;
using testing::ShellQuote;
using testing::TempDir;
using testing::WriteFileBytes;

// Four modules: a boot loader, a plain main module, a packed module, and a last module with no
// CRC; the image is built to 8192 bytes and written to `image`.
struct CliFixture : testing::ZelmorCliTest {
    std::string image = (dir / "fw.bin").string();
    std::vector<std::uint8_t> bytes;

    void SetUp() override {
        std::vector<ModuleSpec> m(4);
        m[0].name = "bootloader";
        m[0].data.assign(100, 1);
        m[0].room = 512;
        m[1].name = "main";
        m[1].data.assign(1000, 2);
        m[1].room = 2048;
        m[2].name = "pack";
        m[2].data.assign(5000, 3);
        // Packed, so the 5000 bytes of data need not fit the 2048 bytes of room as given.
        m[2].pack = true;
        m[2].room = 2048;
        m[3].name = "ncrc";
        m[3].noCrc = true;
        m[3].data.assign(10, 4);
        m[3].last = true;
        bytes = BuildImage(m, 8192);
        WriteFileBytes(image, bytes);
    }
};

TEST_F(CliFixture, InfoJsonHasTheTableAndModules) {
    std::string out;
    ASSERT_EQ(Run("info --json " + ShellQuote(image), &out), 0);
    // main starts at 512, the boot loader's room; with 1000 data bytes its reported length is
    // 1112.
    const std::string check =
        "python3 -c \"import json,sys; d=json.load(sys.stdin); t=d['table']; m=d['modules'];"
        "assert d['file']=='fw.bin' and d['size']==8192 and t['count']==4 and t['mainCode'] is None;"
        "assert [x['crcVerdict'] for x in m]==['CRC:正确!','CRC:正确!','CRC:正确!','NCRC'];"
        "assert m[2]['packed'] and not m[1]['packed'] and m[1]['start']==512 and m[1]['id']=='01000000';"
        "assert m[3]['storedCrc']==0x4E435243 and m[3]['nextOffset']==0 and m[1]['length']==1112\"";
    EXPECT_EQ(RunCommand("printf '%s' " + ShellQuote(out) + " | " + check), 0) << out;
    std::string text;
    ASSERT_EQ(Run("info " + ShellQuote(image), &text), 0);
    // The text row in hex: start 0x200 = 512, room 0x800 = 2048, length 0x458 = 1112.
    EXPECT_NE(text.find("main\t00000200\t00000800\t00000458\t"), std::string::npos) << text;
    EXPECT_NE(text.find("CRC:正确!"), std::string::npos);
}

TEST_F(CliFixture, ExportImportSaveRoundTrip) {
    // Export by name returns the unpacked 5000 bytes even though the module is stored packed.
    ASSERT_EQ(Run("export " + ShellQuote(image) + " pack -o " + Q("pack.out")), 0) << Stderr();
    EXPECT_EQ(ReadFileBytes(dir / "pack.out"), std::vector<std::uint8_t>(5000, 3));
    ASSERT_EQ(Run("export-segment " + ShellQuote(image) + " 1 -o " + Q("seg.out")), 0);
    // A segment export is as long as the module's room, 2048 bytes.
    EXPECT_EQ(ReadFileBytes(dir / "seg.out").size(), 2048u);

    WriteFileBytes(dir / "new.dat", std::vector<std::uint8_t>(7000, 9));
    // 7000 bytes go into a 2048-byte room only because the module is packed; the export by index 2
    // below must unpack them unchanged.
    ASSERT_EQ(Run("import " + ShellQuote(image) + " pack " + Q("new.dat") + " -o " + Q("out.bin")), 0) << Stderr();
    ASSERT_EQ(Run("export " + Q("out.bin") + " 2 -o " + Q("back.dat")), 0);
    EXPECT_EQ(ReadFileBytes(dir / "back.dat"), std::vector<std::uint8_t>(7000, 9));
    std::string out;
    ASSERT_EQ(Run("info --json " + Q("out.bin"), &out), 0);
    EXPECT_EQ(out.find("CRC:错误!"), std::string::npos) << out;
    EXPECT_EQ(ReadFileBytes(image), bytes);  // the input is never written

    ASSERT_EQ(Run("save " + ShellQuote(image) + " -o " + Q("saved.bin")), 0);
    // Saving an unchanged image must reproduce the input byte for byte.
    EXPECT_EQ(ReadFileBytes(dir / "saved.bin"), bytes);
}

TEST_F(CliFixture, FailuresAndUsage) {
    WriteFileBytes(dir / "not.bin", std::vector<std::uint8_t>(4096, 0));
    WriteFileBytes(dir / "huge.dat", std::vector<std::uint8_t>(4000, 1));
    struct Case {
        std::string args;
        int status;
        std::string message;
    };
    // Index 0 and the boot loader name are refused with status 1 and the same message; 4000 bytes
    // into main's 2048-byte unpacked room fails with status 1; bad names, missing -o, saving onto
    // the input and unknown commands are usage errors (2).
    const std::vector<Case> cases{
        {"info " + Q("not.bin"), 1, "不是固件文件"},
        {"info " + Q("missing.bin"), 1, ""},
        {"export " + ShellQuote(image) + " 0 -o " + Q("x"), 1, "请使用按段导出!"},
        {"export " + ShellQuote(image) + " bootloader -o " + Q("x"), 1, "请使用按段导出!"},
        {"export " + ShellQuote(image) + " nosuch -o " + Q("x"), 2, ""},
        {"export " + ShellQuote(image) + " 1", 2, ""},
        {"save " + ShellQuote(image) + " -o " + ShellQuote(image), 2, ""},
        {"import " + ShellQuote(image) + " main " + Q("huge.dat") + " -o " + Q("y"), 1, ""},
        {"frobnicate", 2, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.args), c.status) << c.args;
        const std::string err = Stderr();
        EXPECT_FALSE(err.empty()) << c.args;
        // find("") returns 0, so cases with an empty message only check that stderr is not empty.
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    EXPECT_EQ(ReadFileBytes(image), bytes);
    // The failed import must not leave a partial output behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "y"));
}

}  // namespace
}  // namespace zelmor
