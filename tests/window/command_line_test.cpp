// zelmor-gui's own command line: --help and --version answer without a display and open
// no window; an unknown option is a usage error before Qt starts.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/temp_dir.h"
#include "zelmor_version.h"
#include "test_folders.h"

namespace zelmor {
namespace {

using testing::RunCommand;
using testing::ShellQuote;

// zelmor-gui with no display at all: a window could not open, and Qt would abort trying.
int RunWithoutDisplay(const std::string& args, std::string* out) {
    return RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                          ShellQuote(std::string(ZELMOR_BINARY_DIR) + "/zelmor-gui") + " " + args + " 2>&1",
                      out);
}

TEST(WindowCommandLine, HelpAndVersionNeedNoWindow) {
    std::string out;
    ASSERT_EQ(RunWithoutDisplay("--version", &out), 0) << out;
    EXPECT_EQ(out, std::string("zelmor-gui ") + kVersion + "\n");
    out.clear();
    ASSERT_EQ(RunWithoutDisplay("--help", &out), 0) << out;
    EXPECT_NE(out.find("usage: zelmor-gui"), std::string::npos) << out;
    out.clear();
    EXPECT_EQ(RunWithoutDisplay("--bogus image.bin", &out), 2) << out;
    EXPECT_NE(out.find("unknown option --bogus"), std::string::npos) << out;
}

}  // namespace
}  // namespace zelmor
