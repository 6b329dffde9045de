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

// The first word names a command and, in a group, the next word one of the group's; a word
// that names another command later is the chosen command's own word.
TEST_F(OptionParsing, TheFirstWordsNameTheCommand) {
    const std::string fw = Q("fw.bin"), out = Q("out.bin");
    struct Case {
        std::string args;
        std::string stderrText;  // its start, or the whole of it when `whole` is true
        bool whole = false;
    };
    const Case cases[] = {
        {"bogus " + fw, "zelmor: unknown command: bogus\nusage:\n  zelmor info IMAGE [--json]\n"},
        {"--json info " + fw, "zelmor: unknown option --json\nusage:\n  zelmor info IMAGE [--json]\n"},
        {"font", "usage: zelmor font export-list IMAGE -o FILE.txt | "},
        {"font bogus " + fw, "zelmor: unknown font command: bogus\nusage: zelmor font export-list "},
        {"font --all show " + fw + " -o " + out, "zelmor: unknown font command: --all\nusage: zelmor font export-list "},
        {"font -- show " + fw + " -o " + out, "zelmor: unknown font command: --\nusage: zelmor font export-list "},
        {"picture", "zelmor: picture needs a subcommand (encode, fit, decode, export, import, preview)\nusage: zelmor picture encode "},
        {"mod info " + fw, "zelmor: unknown mod subcommand: info\nusage: zelmor mod create "},
        {"info " + fw + " export", "usage: zelmor info IMAGE [--json]\n", true},
        {"font show " + fw + " show -o " + out, "usage: zelmor font show IMAGE -o FILE.png [--all]\n", true},
        {"font show " + fw + " -o", "zelmor: option -o needs a value\nusage: zelmor font show IMAGE -o FILE.png [--all]\n", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.args), 2) << c.args;
        const std::string text = Stderr();
        EXPECT_EQ(c.whole ? text : text.substr(0, c.stderrText.size()), c.stderrText) << c.args;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out.bin"));
}

}  // namespace
}  // namespace zelmor
