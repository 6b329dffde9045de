// zelmor text list / set / export / import as a user runs them: GB2312 checked with iconv,
// PO files with msgfmt and edited with python3, CRCs with zelmor info.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/image_builder.h"
#include "fixtures/menu_text_fixtures.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zelmor_cli.h"

namespace zelmor {
namespace {

using testing::ReadFileBytes;
using testing::RunCommand;
using testing::ShellQuote;
using testing::WriteFileBytes;

// ImageWithMainCode puts the main code data at 0x30080.
constexpr std::int64_t kDataStart = 0x30080;

struct TextCli : testing::ZelmorCliTest {
    std::string image = Q("fw.bin");
    void SetUp() override { WriteFileBytes(dir / "fw.bin", fixtures::ImageWithMenuTexts()); }
    bool Exists(const std::string& name) { return std::filesystem::exists(dir / name); }
    // The `length` bytes of file `name` at `offset`, as hex.
    std::string Hex(const std::string& name, std::int64_t offset, int length) {
        std::string out;
        EXPECT_EQ(RunCommand("od -An -tx1 -j " + std::to_string(offset) + " -N " + std::to_string(length) + " " + Q(name) +
                                 " | tr -d ' \\n'",
                             &out),
                  0);
        return out;
    }
    // `utf8` in GB2312 as iconv writes it, as hex, padded with "00" to `room` bytes.
    std::string Gb2312Hex(const std::string& utf8, int room) {
        std::string out;
        EXPECT_EQ(RunCommand("printf '%s' " + ShellQuote(utf8) + " | iconv -f UTF-8 -t GB2312 | od -An -tx1 | tr -d ' \\n'", &out), 0);
        while (static_cast<int>(out.size()) < 2 * room) out += "00";
        return out;
    }
    int Python(const std::string& script) { return RunCommand("python3 -c " + ShellQuote(script)); }
};

TEST_F(TextCli, ListsTextsAsLinesAndJson) {
    std::string out;
    ASSERT_EQ(Run("text list " + image, &out), 0) << Stderr();
    EXPECT_EQ(out,
              "0x00030180\t7\t一丁 %d\n0x000301A0\t4\t菜单\n0x000301C0\t13\t上下 %-8s: %%\n"
              "0x000301E0\t12\t主菜单 \"A\\B\"\n");
    std::string json;
    ASSERT_EQ(Run("text list " + image + " --json", &json), 0) << Stderr();
    WriteFileBytes(dir / "list.json", std::vector<std::uint8_t>(json.begin(), json.end()));
    EXPECT_EQ(Python("import json; r = json.load(open(" + ShellQuote((dir / "list.json").string()) + "));"
                     "assert r['module'] == 'maincode', r; t = r['texts'];"
                     "assert [(x['offset'], x['moduleOffset'], x['room']) for x in t] == "
                     "[(0x30180, 0x100, 7), (0x301A0, 0x120, 4), (0x301C0, 0x140, 13), (0x301E0, 0x160, 12)], t;"
                     "assert t[3]['text'] == '主菜单 \"A\\\\B\"', t"),
              0)
        << json;
}

TEST_F(TextCli, SetWritesGb2312PaddedAndFixesCrcs) {
    std::string out;
    ASSERT_EQ(Run("text set " + image + " 0x30180 '七 %d' -o " + Q("out.bin"), &out), 0) << Stderr();
    EXPECT_EQ(Hex("out.bin", 0x30180, 8), Gb2312Hex("七 %d", 7) + "00");
    // Decimal offsets too; the old text's own characters (菜, 单) are not missing.
    ASSERT_EQ(Run("text set " + Q("out.bin") + " " + std::to_string(0x301A0) + " 单菜 -o " + Q("out2.bin")), 0) << Stderr();
    EXPECT_EQ(Hex("out2.bin", 0x301A0, 5), Gb2312Hex("单菜", 4) + "00");
    std::string json;
    ASSERT_EQ(Run("info " + Q("out2.bin") + " --json", &json), 0);
    EXPECT_EQ(json.find("错误"), std::string::npos) << json;
    // Only the two texts' bytes and the main code's CRC field differ from the input.
    std::string diff;
    ASSERT_EQ(RunCommand("cmp -l " + image + " " + Q("out2.bin") + " | awk '{print $1 - 1}'", &diff), 0);
    std::istringstream lines(diff);
    for (std::int64_t offset; lines >> offset;)
        EXPECT_TRUE((offset >= 0x30180 && offset < 0x30187) || (offset >= 0x301A0 && offset < 0x301A4) ||
                    (offset >= 0x30000 && offset < 0x30080))
            << offset;
}

// Each refusal of text set: exit 1, the reason named, nothing written.
TEST_F(TextCli, SetRefusals) {
    struct Case {
        const char* name;
        std::string args;
        std::vector<std::string> says;
    };
    const Case cases[] = {
        {"not the start of a text", "0x30181 一丁", {"0x00030181", "不是一段文字的开头"}},
        {"outside the main code", "0x10 一丁", {"0x00000010", "不是一段文字的开头"}},
        {"longer than the room", "0x301A0 一丁七", {"6 字节", "4 字节"}},
        {"outside GB2312", "0x30180 '一€ %d'", {"€", "GB2312"}},
        {"a control character", "0x30180 \"$(printf '一丁\\t%%d')\"", {"U+0009"}},
        {"printf conversions", "0x30180 '一丁 %s'", {"%s", "%d"}},
        {"conversions reordered", "0x301C0 '%-8s 上下 %%'", {}},
        {"a missing character", "0x30180 '阿 %d'", {"缺少 1 个字: 阿", "--allow-missing"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int status = Run("text set " + image + " " + c.args + " -o " + Q("out.bin"));
        if (c.says.empty()) {  // the same conversions in another place of the text: accepted
            EXPECT_EQ(status, 0) << Stderr();
            std::filesystem::remove(dir / "out.bin");
            continue;
        }
        EXPECT_EQ(status, 1) << Stderr();
        for (const std::string& s : c.says) EXPECT_NE(Stderr().find(s), std::string::npos) << Stderr();
        EXPECT_NE(Stderr().find("nothing written"), std::string::npos) << Stderr();
        EXPECT_FALSE(Exists("out.bin"));
    }
    // A missing character is written when allowed; usage errors exit 2.
    EXPECT_EQ(Run("text set " + image + " 0x30180 '阿 %d' --allow-missing -o " + Q("out.bin")), 0) << Stderr();
    EXPECT_EQ(Run("text set " + image + " 12x 一丁 -o " + Q("x.bin")), 2);
    EXPECT_EQ(Run("text set " + image + " 0x30180 -o " + Q("x.bin")), 2);
}

// Without a located library the missing check cannot run; a packed main code has no texts.
TEST_F(TextCli, NoLibraryAndPackedMainCode) {
    const std::vector<std::uint8_t> data = {0, 0xB2, 0xCB, 0xB5, 0xA5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    WriteFileBytes(dir / "plain.bin", ImageWithMainCode(data));
    EXPECT_EQ(Run("text set " + Q("plain.bin") + " 0x30081 单菜 -o " + Q("out.bin")), 1);
    EXPECT_NE(Stderr().find("--allow-missing"), std::string::npos) << Stderr();
    EXPECT_FALSE(Exists("out.bin"));
    EXPECT_EQ(Run("text set " + Q("plain.bin") + " 0x30081 单菜 --allow-missing -o " + Q("out.bin")), 0) << Stderr();

    WriteFileBytes(dir / "packed.bin", ImageWithMainCode(data, true));
    for (const std::string& command : {"text list " + Q("packed.bin"), "text export " + Q("packed.bin") + " -o " + Q("p.po"),
                                       "text set " + Q("packed.bin") + " 0x30081 单菜 --allow-missing -o " + Q("p.bin")}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(Run(command), 1);
        EXPECT_NE(Stderr().find("压缩"), std::string::npos) << Stderr();
    }
    EXPECT_FALSE(Exists("p.po"));
    EXPECT_FALSE(Exists("p.bin"));
}

// Export, fill three entries with python3 and mark one of them fuzzy, import: exactly the
// filled entries that are not fuzzy change; importing again says they are written.
TEST_F(TextCli, PoRoundTrip) {
    ASSERT_EQ(Run("text export " + image + " -o " + Q("texts.po")), 0) << Stderr();
    std::string check;
    EXPECT_EQ(RunCommand("msgfmt --check -o /dev/null " + Q("texts.po") + " 2>&1", &check), 0) << check;
    const std::string po = (dir / "texts.po").string();
    ASSERT_EQ(Python("p = " + ShellQuote(po) + "; s = open(p, encoding='utf-8').read();"
                     "s = s.replace('msgid \"一丁 %d\"\\nmsgstr \"\"', 'msgid \"一丁 %d\"\\nmsgstr \"七 %d\"');"
                     "s = s.replace('msgid \"主菜单 \\\\\"A\\\\\\\\B\\\\\"\"\\nmsgstr \"\"', "
                     "'msgid \"主菜单 \\\\\"A\\\\\\\\B\\\\\"\"\\nmsgstr \"单菜 \\\\\"B\\\\\"\"');"
                     "s = s.replace('msgctxt \"0x00000120\"\\nmsgid \"菜单\"\\nmsgstr \"\"', "
                     "'#, fuzzy\\nmsgctxt \"0x00000120\"\\nmsgid \"菜单\"\\nmsgstr \"单菜\"');"
                     "open(p, 'w', encoding='utf-8').write(s); assert s.count('msgstr \"\"') == 2, s"),
              0);
    EXPECT_EQ(RunCommand("msgfmt --check -o /dev/null " + Q("texts.po") + " 2>&1", &check), 0) << check;
    std::string out;
    ASSERT_EQ(Run("text import " + image + " " + Q("texts.po") + " -o " + Q("out.bin"), &out), 0) << Stderr();
    EXPECT_EQ(out, "2 texts written, 0 already written\n");
    EXPECT_EQ(Hex("out.bin", 0x30180, 7), Gb2312Hex("七 %d", 7));
    EXPECT_EQ(Hex("out.bin", 0x301E0, 12), Gb2312Hex("单菜 \"B\"", 12));
    // "七 %d" holds one double-byte character: no text any more; the shorter text's room is its own length.
    out.clear();
    ASSERT_EQ(Run("text list " + Q("out.bin"), &out), 0);
    EXPECT_EQ(out, "0x000301A0\t4\t菜单\n0x000301C0\t13\t上下 %-8s: %%\n0x000301E0\t8\t单菜 \"B\"\n");
    out.clear();
    ASSERT_EQ(Run("text import " + Q("out.bin") + " " + Q("texts.po") + " -o " + Q("again.bin"), &out), 0) << Stderr();
    EXPECT_EQ(out, "0 texts written, 2 already written\n");
}

// Every refusal of an import is listed, and with any nothing is written.
TEST_F(TextCli, ImportRefusals) {
    const std::string header = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
    const std::string po = header +
                           "msgctxt \"0x00000100\"\nmsgid \"一丁 %d\"\nmsgstr \"七 %d\"\n\n"
                           "msgctxt \"0x00000120\"\nmsgid \"莱单\"\nmsgstr \"单菜\"\n\n"
                           "msgctxt \"0x00000140\"\nmsgid \"上下 %-8s: %%\"\nmsgid_plural \"x\"\nmsgstr[0] \"%-8s\"\n\n"
                           "msgctxt \"0x00000100\"\nmsgid \"again\"\nmsgstr \"七 %d\"\n";
    WriteFileBytes(dir / "bad.po", std::vector<std::uint8_t>(po.begin(), po.end()));
    EXPECT_EQ(Run("text import " + image + " " + Q("bad.po") + " -o " + Q("out.bin")), 1);
    const std::string e = Stderr();
    EXPECT_NE(e.find("msgctxt \"0x00000120\": 映像在此处的文字是「菜单」,不是「莱单」"), std::string::npos) << e;
    EXPECT_NE(e.find("msgctxt \"0x00000140\": 复数"), std::string::npos) << e;
    EXPECT_NE(e.find("msgctxt \"0x00000100\": msgctxt 重复"), std::string::npos) << e;
    EXPECT_NE(e.find("nothing written"), std::string::npos) << e;
    EXPECT_FALSE(Exists("out.bin"));

    ASSERT_EQ(RunCommand("truncate -s " + std::to_string((4 << 20) + 1) + " " + Q("big.po")), 0);
    EXPECT_EQ(Run("text import " + image + " " + Q("big.po") + " -o " + Q("out.bin")), 1);
    EXPECT_NE(Stderr().find("PO 文件"), std::string::npos) << Stderr();
    EXPECT_FALSE(Exists("out.bin"));
}

}  // namespace
}  // namespace zelmor
