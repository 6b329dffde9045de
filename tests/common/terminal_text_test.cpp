// Text from strangers as the command line prints it: every control a terminal acts on is
// written as an escape, everything else (Chinese text, markup, a backslash) as it is; JSON
// keeps its values, which python's json module reads back.
#include <gtest/gtest.h>

#include <string>

#include "common/terminal_text.h"
#include "fixtures/temp_dir.h"

namespace zelmor {
namespace {

TEST(TerminalText, EscapesEveryControlAndNothingElse) {
    const struct {
        std::string in, text, lines;
    } cases[] = {
        {"固件 maincode <b>x</b> \\", "固件 maincode <b>x</b> \\", "固件 maincode <b>x</b> \\"},
        {"\x1b]0;t\x07\x1b[2J", "\\x1b]0;t\\x07\\x1b[2J", "\\x1b]0;t\\x07\\x1b[2J"},
        {"a\nb\r\tc", "a\\nb\\r\\tc", "a\nb\\r\\tc"},
        {std::string("\0\x1f\x7f", 3), "\\x00\\x1f\\x7f", "\\x00\\x1f\\x7f"},
        {"\xC2\x80\xC2\x85\xC2\x9F\xC2\xA0", "\\u0080\\u0085\\u009f\xC2\xA0", "\\u0080\\u0085\\u009f\xC2\xA0"},
        {"\x9b\xC2\xFF\xE4\xB8", "\\x9b\\xc2\\xff\\xe4\\xb8", "\\x9b\\xc2\\xff\\xe4\\xb8"},  // not UTF-8
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TerminalText(c.in), c.text) << c.in;
        EXPECT_EQ(TerminalLines(c.in), c.lines) << c.in;
    }
}

TEST(TerminalText, JsonKeepsItsValues) {
    const std::string json = "{\"t\": \"a\\u001b\x7f\xC2\x85\xC2\xA0中\"}";
    const std::string safe = TerminalJson(json);
    EXPECT_EQ(safe, "{\"t\": \"a\\u001b\\u007f\\u0085\xC2\xA0中\"}");
    EXPECT_EQ(testing::RunCommand("printf '%s' " + testing::ShellQuote(safe) +
                                  " | python3 -c \"import json,sys; assert json.load(sys.stdin)['t']=='a\\x1b\\x7f\\x85\\xa0\\u4e2d'\""),
              0);
}

}  // namespace
}  // namespace zelmor
