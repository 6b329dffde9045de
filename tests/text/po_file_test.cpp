// The texts' PO file: written for gettext's tools (msgfmt --check is the judge), read back
// with gettext's own reader, and turned into changes with every refusal named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/limits.h"
#include "fixtures/menu_text_fixtures.h"
#include "fixtures/temp_dir.h"
#include "font/font_library.h"
#include "text/menu_texts.h"
#include "text/po_file.h"

namespace zelmor {
namespace {

using testing::RunCommand;
using testing::ShellQuote;

// Wraps the string's bytes without copying them, so the view is only usable while `text` lives.
ByteView View(const std::string& text) { return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}; }

// Locating the font library first lets FindMenuTexts leave out the library's own bytes; EXPECT
// rather than ASSERT is used because an ASSERT cannot return from a function that returns a value.
MainCodeTexts FixtureTexts() {
    const auto data = fixtures::MainCodeWithTexts();
    FontLibrary font;
    EXPECT_TRUE(LocateFontLibrary(font, data));
    return {0x30080, FindMenuTexts(data, font)};
}

TEST(PoFile, ExportPassesMsgfmtCheckAndReadsBack) {
    testing::TempDir dir;
    const std::string po = ExportPoFile(FixtureTexts(), "fw \"v2\".bin");
    testing::WriteFileBytes(dir / "texts.po", std::vector<std::uint8_t>(po.begin(), po.end()));
    const std::string path = ShellQuote((dir / "texts.po").string());
    std::string out;
    // On failure, msgfmt's complaint and the whole exported file are printed together.
    EXPECT_EQ(RunCommand("msgfmt --check -o /dev/null " + path + " 2>&1", &out), 0) << out << po;
    // The text at 0x140 holds a %-8s conversion, so its entry carries the c-format flag; export
    // writes the room as a translator comment, the offset as both reference and msgctxt, and an
    // empty msgstr.
    EXPECT_NE(po.find("#. room 13 bytes\n#: maincode:0x00000140\n#, c-format\nmsgctxt \"0x00000140\"\n"
                      "msgid \"上下 %-8s: %%\"\nmsgstr \"\"\n"),
              std::string::npos)
        << po;
    EXPECT_NE(po.find("msgid \"主菜单 \\\"A\\\\B\\\"\""), std::string::npos) << po;
    // The text at 0x120 must not get the c-format flag in front of its msgctxt.
    EXPECT_EQ(po.find("#, c-format\nmsgctxt \"0x00000120\""), std::string::npos) << po;
    // gettext's own reading of the header: the file's name, unescaped.
    ASSERT_EQ(RunCommand("msgcat --no-wrap " + path + " | grep Project-Id-Version", &out), 0);
    // msgcat writes PO syntax again, so the name's quotes come back escaped once.
    EXPECT_NE(out.find("fw \\\"v2\\\".bin"), std::string::npos) << out;

    // A round trip gives one entry per fixture text, in fixture order, with the offset as context
    // and an empty msgstr.
    const auto entries = ReadPoBytes(View(po));
    ASSERT_TRUE(entries.has_value()) << entries.error().message;
    ASSERT_EQ(entries->size(), fixtures::MenuFixtureTexts().size());
    for (std::size_t i = 0; i < entries->size(); ++i) {
        const auto& fixture = fixtures::MenuFixtureTexts()[i];
        EXPECT_EQ((*entries)[i].context, OffsetText(fixture.moduleOffset));
        EXPECT_EQ((*entries)[i].msgid, fixture.text);
        EXPECT_TRUE((*entries)[i].msgstr.empty());
    }
}

// Which entries become changes: filled, not fuzzy, not obsolete; plural entries, a
// msgctxt given twice or not naming an offset are refused.
TEST(PoFile, EntriesToChanges) {
    // Only the first 0x100 entry qualifies: the fuzzy, empty and obsolete entries are dropped
    // without a refusal, while the plural, repeated-context and non-offset ones are refused.
    const std::string po =
        "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
        "msgctxt \"0x00000100\"\nmsgid \"一丁 %d\"\nmsgstr \"七 %d\"\n\n"
        "#, fuzzy\nmsgctxt \"0x00000120\"\nmsgid \"菜单\"\nmsgstr \"单菜\"\n\n"
        "msgctxt \"0x00000140\"\nmsgid \"上下\"\nmsgstr \"\"\n\n"
        "#~ msgctxt \"0x00000160\"\n#~ msgid \"主菜单\"\n#~ msgstr \"主\"\n\n"
        "msgctxt \"0x00000180\"\nmsgid \"一个\"\nmsgid_plural \"多个\"\nmsgstr[0] \"一\"\n\n"
        "msgctxt \"0x00000100\"\nmsgid \"another\"\nmsgstr \"x\"\n\n"
        "msgctxt \"menu\"\nmsgid \"下\"\nmsgstr \"上\"\n";
    const auto entries = ReadPoBytes(View(po));
    ASSERT_TRUE(entries.has_value()) << entries.error().message;
    // `expected` holds the entry's msgid, and `text` holds its msgstr.
    const PoChanges changes = PoEntriesToChanges(*entries);
    ASSERT_EQ(changes.changes.size(), 1u);
    EXPECT_EQ(changes.changes[0].moduleOffset, 0x100);
    EXPECT_EQ(changes.changes[0].expected, std::optional<std::string>("一丁 %d"));
    EXPECT_EQ(changes.changes[0].text, "七 %d");
    std::vector<std::string> refused;
    for (const TextRefusal& r : changes.refusals) refused.push_back(r.entry + ": " + r.reason);
    // The three refusals are checked in the order their entries appear in the file.
    ASSERT_EQ(refused.size(), 3u);
    EXPECT_NE(refused[0].find("0x00000180"), std::string::npos) << refused[0];
    EXPECT_NE(refused[0].find("复数"), std::string::npos) << refused[0];
    // The second 0x100 entry is the one refused; the first still becomes the change.
    EXPECT_NE(refused[1].find("0x00000100\": msgctxt 重复"), std::string::npos) << refused[1];
    EXPECT_NE(refused[2].find("menu"), std::string::npos) << refused[2];
}

// Files gettext does not read, or that pass the size limit, are refused with a reason.
TEST(PoFile, RefusedFiles) {
    struct Case {
        const char* name;
        std::string bytes;
        ErrorCode code;
        const char* says;
    };
    // The syntax case leaves a msgid string open across a newline, and the size case is one byte
    // past kMaxPoFileBytes.
    const Case cases[] = {
        {"syntax", "msgctxt \"0x00000100\"\nmsgid \"a\nmsgstr \"b\"\n", ErrorCode::CorruptData, "gettext"},
        {"charset", "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=GB2312\\n\"\n", ErrorCode::Unsupported, "GB2312"},
        {"too large", std::string(kMaxPoFileBytes + 1, '#'), ErrorCode::TooLarge, kPoLimitName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entries = ReadPoBytes(View(c.bytes));
        ASSERT_FALSE(entries.has_value());
        EXPECT_EQ(entries.error().code, c.code);
        EXPECT_NE(entries.error().message.find(c.says), std::string::npos) << entries.error().message;
    }
}

}  // namespace
}  // namespace zelmor
