// The subcommands' option errors, word for word: each names the option, is followed by
// the subcommand's usage line and ends the run with status 2 before any work.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fixtures/image_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zelmor_cli.h"

namespace zelmor {
namespace {

using testing::WriteFileBytes;

struct OptionParsing : testing::ZelmorCliTest {
    void SetUp() override {
        std::vector<ModuleSpec> modules(2);
        modules[0].name = "bootloader";
        modules[0].data.assign(200, 1);
        modules[0].room = 1024;
        modules[1].name = "data";
        modules[1].data.assign(300, 2);
        modules[1].last = true;
        WriteFileBytes(dir / "fw.bin", BuildImage(modules, 4096));
    }
};

TEST_F(OptionParsing, ErrorsNameTheOptionAndShowTheUsage) {
    const std::string fw = Q("fw.bin"), out = Q("out.bin");
    const std::string infoUsage = "usage: zelmor info IMAGE [--json]\n";
    const std::string exportUsage = "usage: zelmor export IMAGE MODULE -o FILE\n";
    struct Case {
        std::string args;
        std::string stderrText;
    };
    const Case cases[] = {
        {"info " + fw + " --jsno", "zelmor: unknown option --jsno\n" + infoUsage},
        {"info --jsno " + fw + " --json --json", "zelmor: unknown option --jsno\n" + infoUsage},
        {"info " + fw + " --json --json", "zelmor: option --json given twice\n" + infoUsage},
        {"export " + fw + " 1 -o " + out + " -o " + out, "zelmor: option -o given twice\n" + exportUsage},
        {"export " + fw + " 1 -o", "zelmor: option -o needs a value\n" + exportUsage},
        {"export " + fw + " -o " + out + " 1 --force", "zelmor: unknown option --force\n" + exportUsage},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.args), 2) << c.args;
        EXPECT_EQ(Stderr(), c.stderrText) << c.args;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.bin")) << c.args;
    }
}

TEST_F(OptionParsing, OptionsStandAnywhereAndTwoDashesEndThem) {
    std::string before, after;
    ASSERT_EQ(Run("info --json " + Q("fw.bin"), &before), 0) << Stderr();
    ASSERT_EQ(Run("info " + Q("fw.bin") + " --json", &after), 0) << Stderr();
    EXPECT_EQ(before, after);
    EXPECT_EQ(before.front(), '{');
    // After "--" a word that looks like an option is a positional word: here a second image.
    EXPECT_EQ(Run("info " + Q("fw.bin") + " -- --json"), 2);
    EXPECT_EQ(Stderr(), "usage: zelmor info IMAGE [--json]\n");
}

// A word that reads as a negative number is a value only where an option takes one; as a
// positional word it is an option nobody declared, unless it follows "--". Unknown words
// are named in the order given.
TEST_F(OptionParsing, NumberLikeWordsAreOptionsBeforeTwoDashes) {
    const std::string fw = Q("fw.bin"), out = Q("out.bin");
    const std::string infoUsage = "usage: zelmor info IMAGE [--json]\n";
    struct Case {
        std::string args;
        int status;
        std::string stderrText;  // the whole of it, or a part of it when `whole` is false
        bool whole = true;
    };
    const Case cases[] = {
        {"export " + fw + " -5 -o " + out, 2, "zelmor: unknown option -5\nusage: zelmor export IMAGE MODULE -o FILE\n"},
        {"info -3 --jsno " + fw, 2, "zelmor: unknown option -3\n" + infoUsage},
        {"info --jsno -3 " + fw, 2, "zelmor: unknown option --jsno\n" + infoUsage},
        {"info " + fw + " --json -- -3", 2, infoUsage},
        {"info --json -- -3", 1, "-3", false},
        {"info --json -- " + fw, 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.args), c.status) << c.args;
        if (c.whole) {
            EXPECT_EQ(Stderr(), c.stderrText) << c.args;
        } else {
            EXPECT_NE(Stderr().find(c.stderrText), std::string::npos) << c.args << "\n" << Stderr();
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out.bin"));
}

}  // namespace
}  // namespace zelmor
