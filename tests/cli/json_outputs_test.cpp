// Every JSON report of the command line (info, diff, font missing, mod show, text list) on images and
// mods from the test kit, read back by python3's json module with the order of keys kept and
// compared with tests/cli/golden/json_outputs.txt. Whitespace is free; values, their types
// and the order of keys are not. Run test_cli with ZELMOR_WRITE_JSON_GOLDEN=1 to write the
// file afresh after a deliberate change of a report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "fixtures/compared_images.h"
#include "fixtures/image_builder.h"
#include "fixtures/menu_text_fixtures.h"
#include "fixtures/mod_fixtures.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zelmor_cli.h"
#include "test_folders.h"

namespace zelmor {
namespace {

using testing::ShellQuote;
using testing::WriteFileBytes;

// The JSON on stdin as python3 reads it, written again in one form: objects keep their
// keys' order (a key given twice is an error), non-ASCII and controls as \u escapes.
constexpr char kCanonicalJson[] =
    "import json, sys\n"
    "def pairs(items):\n"
    "    keys = [k for k, _ in items]\n"
    "    assert len(keys) == len(set(keys)), 'a key given twice: %r' % keys\n"
    "    return dict(items)\n"
    "print(json.dumps(json.loads(sys.stdin.buffer.read().decode('utf-8'), object_pairs_hook=pairs), indent=1, ensure_ascii=True))\n";

struct JsonOutputs : testing::ZelmorCliTest {
    void SetUp() override {
        WriteFileBytes(dir / "compared.bin", BuildImage(testing::ComparedImageModules()));
        WriteFileBytes(dir / "edited.bin", BuildImage(testing::EditedComparedModules()));
        WriteFileBytes(dir / "v1.bin", testing::BuildModImages().v1);
        WriteFileBytes(dir / "v1-modded.bin", testing::BuildModImages().v1Modded);
        // Names a terminal would act on, bytes that are not text, a broken CRC, no font library.
        std::vector<ModuleSpec> odd(3);
        odd[0].name = "bootloader";
        odd[0].data = std::vector<std::uint8_t>(64, 0x00);
        odd[1].name = "\x1b]0;x\x07\x7f\xc2\x85";
        odd[1].data = std::vector<std::uint8_t>(64, 0x11);
        odd[1].breakCrc = true;
        odd[2].name = "tail\xff\xfe";
        odd[2].data = std::vector<std::uint8_t>(32, 0x22);
        odd[2].last = true;
        WriteFileBytes(dir / "odd.bin", BuildImage(odd));
        WriteFileBytes(dir / "title.zmod", testing::TestModWithManifest(testing::ManifestWithTitle(
                                               "\"\\u001b]0;owned\\u0007\\n<b>x</b>\\u007f\\u0085\"")));
        WriteFileBytes(dir / "texts.bin", fixtures::ImageWithMenuTexts());
        WriteFileBytes(dir / "extra.zmod", testing::TestModWithManifest(testing::ManifestNestedInEntry(3)));
    }

    // One section of the golden file: the command (names relative to the folder), its exit
    // status and its JSON in the canonical form.
    std::string Section(const std::string& args) {
        std::string shellArgs;
        for (std::size_t at = 0; at < args.size();) {
            const std::size_t end = std::min(args.find(' ', at), args.size());
            const std::string word = args.substr(at, end - at);
            const bool file = word.ends_with(".bin") || word.ends_with(".zmod");
            shellArgs += (shellArgs.empty() ? "" : " ") + (file ? Q(word) : ShellQuote(word));
            at = end + 1;
        }
        std::string out;
        const int status = Run(shellArgs, &out);
        std::string canonical;
        const int read = testing::RunCommand("printf '%s' " + ShellQuote(out) + " | python3 -c " + ShellQuote(kCanonicalJson),
                                             &canonical);
        EXPECT_EQ(read, 0) << args << ": not one JSON value\n" << out << Stderr();
        return "== zelmor " + args + " (exit " + std::to_string(status) + ")\n" + canonical;
    }
};

TEST_F(JsonOutputs, ReadBackAsTheGoldenValues) {
    std::string version;
    ASSERT_EQ(Run("--version", &version), 0);
    version = version.substr(0, version.find('\n'));  // "zelmor X.Y.Z"

    ASSERT_EQ(Run("mod create " + Q("v1.bin") + " " + Q("v1-modded.bin") + " -o " + Q("created.zmod") +
                  " --title 'A title' --note 'A note'"),
              0)
        << Stderr();
    std::string report;
    for (const char* args : {"info compared.bin --json", "info odd.bin --json", "info v1-modded.bin --json",
                             "diff compared.bin edited.bin --json", "diff v1.bin v1-modded.bin --json",
                             "diff compared.bin odd.bin --json", "font missing compared.bin CCTV-1\u00a0一阿啊阿丂€😀 --json",
                             "font missing compared.bin 一 --json", "mod show created.zmod --json",
                             "mod show title.zmod --json", "mod show extra.zmod --json", "text list texts.bin --json"})
        report += Section(args);
    // The writer's version is not part of what a report says.
    for (std::size_t at = report.find(version); at != std::string::npos; at = report.find(version, at))
        report.replace(at, version.size(), "zelmor VERSION");

    const std::filesystem::path golden = std::filesystem::path(ZELMOR_SOURCE_DIR) / "tests/cli/golden/json_outputs.txt";
    if (std::getenv("ZELMOR_WRITE_JSON_GOLDEN")) {
        ASSERT_TRUE(WriteFileAtomic(golden, ByteView(reinterpret_cast<const std::uint8_t*>(report.data()), report.size())));
    }
    const auto stored = ReadWholeFile(golden);
    ASSERT_TRUE(stored) << "run test_cli with ZELMOR_WRITE_JSON_GOLDEN=1";
    EXPECT_EQ(std::string(stored->begin(), stored->end()), report) << "run test_cli with ZELMOR_WRITE_JSON_GOLDEN=1 after a deliberate change";
}

}  // namespace
}  // namespace zelmor
