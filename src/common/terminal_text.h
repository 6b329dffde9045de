#pragma once
// Text from strangers (a mod's title, note and entry names, an image's module names and
// dates) as the command line prints it: a terminal acts on control characters, so a title
// could clear the screen, rename the window or hide the lines before it. Controls are
// written as C-style escapes instead, never raw.
#include <string>
#include <string_view>

namespace zelmor {

// C0 controls as \n, \r, \t or \xNN, DEL as \x7f, U+0080 to U+009F as \uNNNN, and bytes
// that are not UTF-8 as \xNN; everything else as it is.
[[nodiscard]] std::string TerminalText(std::string_view text);

// The same for a message of several lines: its line breaks stay, every other control is escaped.
[[nodiscard]] std::string TerminalLines(std::string_view text);

// JSON text as nlohmann-json writes it (C0 controls already escaped, the rest raw UTF-8)
// with DEL and U+0080 to U+009F as \u escapes too: the same values for a JSON reader,
// nothing a terminal acts on.
[[nodiscard]] std::string TerminalJson(std::string_view json);

}  // namespace zelmor
