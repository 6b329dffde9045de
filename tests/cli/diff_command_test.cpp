// `zelmor diff A B [--json]` as a user runs it: exit statuses, the JSON report's values
// and the text report's lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/compared_images.h"
#include "fixtures/font_library_builder.h"
#include "fixtures/image_builder.h"
#include "fixtures/picture_image_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zelmor_cli.h"

namespace zelmor {
namespace {

using testing::ComparedImageModules;
using testing::RunCommand;
using testing::ShellQuote;
using testing::WriteFileBytes;

// Each test starts from a.bin, built from the compared image's modules; a test that needs a second
// image writes b.bin itself.
struct DiffCommand : testing::ZelmorCliTest {
    void SetUp() override { WriteFileBytes(dir / "a.bin", BuildImage(ComparedImageModules())); }
    // Runs python3 assertions over the JSON in `json` (bound to d).
    int CheckJson(const std::string& json, const std::string& asserts) {
        // printf '%s' passes the JSON as data, so percent signs and backslashes in it are not read
        // as a format. Python exits nonzero when an assert fails, so 0 means every assert held.
        return RunCommand("printf '%s' " + ShellQuote(json) + " | python3 -c " +
                          ShellQuote("import json,sys\nd=json.load(sys.stdin)\n" + asserts));
    }
};

// A file compared with itself exits 0: all nine modules are "same", with A and B at the module's
// own index, no changed fields or bytes and no firstChange.
TEST_F(DiffCommand, AnImageWithItselfIsTheSame) {
    std::string out;
    EXPECT_EQ(Run("diff " + Q("a.bin") + " " + Q("a.bin") + " --json", &out), 0) << Stderr();
    EXPECT_EQ(CheckJson(out, "assert d['same'] is True\n"
                             "assert len(d['modules']) == 9\n"
                             "assert all(m['status'] == 'same' and m['a'] == m['b'] == i and m['fields'] == [] and "
                             "m['dataBytesChanged'] == 0 and m['firstChange'] is None and 'unpacked' not in m "
                             "for i, m in enumerate(d['modules']))\n"
                             "assert d['settings'] == {'mode': [0, 0], 'dwell': [5, 5]}\n"
                             "assert d['font']['a'] == d['font']['b'] and d['font']['a']['charCount'] > 0\n"
                             "assert d['font']['charactersChanged'] == 0\n"
                             "assert d['picture']['same'] is True and d['picture']['a'] == {'width': 64, 'height': 48, "
                             "'bytes': d['picture']['a']['bytes']}\n"),
              0)
        << out;
    std::string text;
    EXPECT_EQ(Run("diff " + Q("a.bin") + " " + Q("a.bin"), &text), 0);
    // The text report has lines only for parts that differ, so the same image gives no output at
    // all.
    EXPECT_EQ(text, "");
}

TEST_F(DiffCommand, ACopyWithThreeEditsShowsExactlyThem) {
    // Three edits: one byte at 700 in "channels", one at 3000 in the packed "resource", and the
    // settings mode set to 1. Exit 1 means the images differ.
    WriteFileBytes(dir / "b.bin", BuildImage(testing::EditedComparedModules({.plainOffset = 700, .packedOffset = 3000, .mode = 1})));
    std::string out;
    ASSERT_EQ(Run("diff " + Q("a.bin") + " " + Q("b.bin") + " --json", &out), 1) << Stderr();
    EXPECT_EQ(CheckJson(out, "assert d['same'] is False\n"
                             "m = {x['name']: x for x in d['modules']}\n"
                             "assert [x['name'] for x in d['modules'] if x['status'] != 'same'] == "
                             "['channels', 'resource', 'setting']\n"
                             "assert m['channels'] == {'name': 'channels', 'a': 3, 'b': 3, 'status': 'changed', 'fields': [], "
                             "'dataBytesChanged': 1, 'firstChange': 700}\n"
                             "r = m['resource']\n"
                             "assert r['status'] == 'changed' and r['dataBytesChanged'] == 1 and r['firstChange'] == 3000\n"
                             "assert r['fields'] in ([], ['length']) and 'unpacked' not in r\n"
                             "assert m['setting']['dataBytesChanged'] == 1 and m['setting']['firstChange'] == 44\n"
                             "assert d['settings'] == {'mode': [0, 1], 'dwell': [5, 5]}\n"
                             "assert d['font']['charactersChanged'] == 0 and d['picture']['same'] is True\n"),
              0)
        << out;
    std::string text;
    EXPECT_EQ(Run("diff " + Q("a.bin") + " " + Q("b.bin"), &text), 1);
    // Offsets in the text are eight hex digits: 700 is 0x000002BC, 3000 is 0x00000BB8 and 44 is
    // 0x0000002C.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "channels: changed (A 3, B 3), 1 data bytes differ from 0x000002BC\n");
    EXPECT_NE(text.find("\nresource: changed (A 4, B 4), 1 data bytes differ from 0x00000BB8"), std::string::npos) << text;
    EXPECT_NE(text.find("\nsetting: changed (A 7, B 7), 1 data bytes differ from 0x0000002C\n"), std::string::npos) << text;
    // The settings line comes last and shows both values, even when the dwell did not change.
    EXPECT_TRUE(text.ends_with("\nsettings: mode 0 -> 1, dwell 5 -> 5\n")) << text;
}

// The font record is the one `zelmor info --json` gives; a changed code point and another
// picture show in their keys and lines.
TEST_F(DiffCommand, FontAndPictureSideBySide) {
    auto modules = ComparedImageModules();
    const auto library = fixtures::BuildFontLibrary({});
    // The byte 6 bytes into the code table. XOR 0x01 flips its lowest bit, so exactly one code
    // point changes and maincode's firstChange is this offset.
    const std::size_t code = static_cast<std::size_t>(library.codeTableStart + 2 * 3);
    modules[testing::kComparedMainCode].data[code] ^= 0x01;
    modules[testing::kComparedPicture].data = testing::SmallPictureStream(32, 32);
    WriteFileBytes(dir / "b.bin", BuildImage(modules));
    std::string out, info;
    ASSERT_EQ(Run("diff " + Q("a.bin") + " " + Q("b.bin") + " --json", &out), 1) << Stderr();
    ASSERT_EQ(Run("info --json " + Q("a.bin"), &info), 0);
    // The info JSON is put into a Python triple-quoted literal, and the diff's font record for A
    // must equal info's "font" object.
    EXPECT_EQ(CheckJson(out, "info = json.loads(" + std::string("'''") + info + "''')\n"
                             "assert d['font']['a'] == info['font'] and d['font']['charactersChanged'] == 1\n"
                             "p = d['picture']\n"
                             "assert p['same'] is False and p['a']['width'] == 64 and p['b'] == {'width': 32, 'height': 32, "
                             "'bytes': p['b']['bytes']}\n"
                             "m = {x['name']: x for x in d['modules']}\n"
                             "assert m['maincode']['dataBytesChanged'] == 1 and m['maincode']['firstChange'] == " +
                                 std::to_string(code) + "\n"),
              0)
        << out;
    std::string text;
    EXPECT_EQ(Run("diff " + Q("a.bin") + " " + Q("b.bin"), &text), 1);
    // A changed code point keeps the count, so both sides show 152 characters.
    EXPECT_NE(text.find("\nfont: 152 characters -> 152 characters, 1 characters changed\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\npicture: 64x48 "), std::string::npos) << text;
}

// Exit 2 covers every case here: unreadable inputs (text, empty, missing, a directory, /dev/null)
// and usage errors (one path, three paths, the misspelled --jsn, no arguments). Each case must
// also write an error message.
TEST_F(DiffCommand, UnreadableInputsAndUsageErrorsExitTwo) {
    WriteFileBytes(dir / "text.txt", std::vector<std::uint8_t>(4096, 'x'));
    WriteFileBytes(dir / "empty", {});
    const std::string a = Q("a.bin");
    for (const std::string& args : {a + " " + Q("text.txt"), Q("text.txt") + " " + a, a + " " + Q("empty"),
                                    a + " " + Q("missing"), a + " " + ShellQuote(dir.path().string()), a + " /dev/null",
                                    a, a + " " + a + " " + a, a + " " + a + " --jsn", std::string()}) {
        EXPECT_EQ(Run("diff " + args), 2) << args;
        EXPECT_FALSE(Stderr().empty()) << args;
    }
}

}  // namespace
}  // namespace zelmor
