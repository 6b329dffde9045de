// An image that another process truncates and writes again while the command line reads
// it: every run ends with a report or an error, never by a signal.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/compared_images.h"
#include "fixtures/image_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zelmor_cli.h"
#include "test_folders.h"

namespace zelmor {
namespace {

using testing::RunCommand;
using testing::ShellQuote;
using testing::WriteFileBytes;

struct ChangingInput : testing::ZelmorCliTest {};

TEST_F(ChangingInput, ATruncatedImageGivesAnErrorNeverASignal) {
    WriteFileBytes(dir / "a.bin", BuildImage(testing::ComparedImageModules(), std::size_t{4} << 20));
    // A second process cuts the file to 4 KiB and writes it back whole, over and over, while
    // `diff` and `info` read it; Python reports each run's status (negative: a signal).
    const std::string script = R"PY(
import os, subprocess, sys, time
zelmor, image = sys.argv[1], sys.argv[2]
whole = open(image, 'rb').read()
writer = os.fork()
if writer == 0:
    fd = os.open(image, os.O_WRONLY)
    while True:
        os.ftruncate(fd, 4096)
        os.pwrite(fd, whole, 0)
signals, statuses = [], set()
try:
    for run in range(15):
        for args in (['diff', image, image], ['info', image]):
            result = subprocess.run([zelmor] + args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            statuses.add(result.returncode)
            if result.returncode < 0:
                signals.append(' '.join(args[:1]) + ': signal ' + str(-result.returncode))
finally:
    os.kill(writer, 9)
    os.waitpid(writer, 0)
print(sorted(statuses))
if signals:
    print('\n'.join(signals))
    sys.exit(1)
)PY";
    std::string out;
    const std::string lsan = "LSAN_OPTIONS=suppressions=" + ShellQuote(std::string(ZELMOR_SOURCE_DIR) + "/tests/lsan.supp");
    EXPECT_EQ(RunCommand(lsan + " python3 -c " + ShellQuote(script) + " " + ShellQuote(std::string(ZELMOR_BINARY_DIR) + "/zelmor") +
                             " " + Q("a.bin") + " 2>&1",
                         &out),
              0)
        << out;
}

}  // namespace
}  // namespace zelmor
