#pragma once
// The main code's texts as a gettext PO file, for translators' tools (Poedit, Lokalize) to
// open as it is: written here, read with gettext's own reader (libgettextpo, loaded on first
// use), and turned into text changes (text_changes.h).
//
// One entry per text: "#. room N bytes", "#: maincode:0x%08X" (the module offset),
// "#, c-format" when the text holds printf conversions, msgctxt "0x%08X" (the module
// offset, which names the text), msgid the text, msgstr "".
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"
#include "text/menu_texts.h"
#include "text/text_changes.h"

namespace zelmor {

// The PO file of `texts` (UTF-8); `projectName` (the image's file name) is its
// Project-Id-Version, control characters replaced by "?".
[[nodiscard]] std::string ExportPoFile(const MainCodeTexts& texts, std::string_view projectName);

// One entry as gettext read it.
struct PoEntry {
    bool hasContext = false;
    std::string context;  // msgctxt
    std::string msgid;
    std::string msgstr;
    bool plural = false;
    bool fuzzy = false;
    bool obsolete = false;
};

// The entries of a PO file (its header left out) in file order, read by libgettextpo from
// the bytes. Refused (TooLarge) above kMaxPoFileBytes before anything is parsed; fails with
// gettext's messages for a file it does not read, and for a charset other than UTF-8.
[[nodiscard]] Result<std::vector<PoEntry>> ReadPoBytes(ByteView bytes);
// The same for a file, read whole within kMaxPoFileBytes first (so the parser sees exactly
// the bytes that were checked).
[[nodiscard]] Result<std::vector<PoEntry>> ReadPoFile(const std::filesystem::path& path);

// The entries an import writes: every entry with a non-empty msgstr that is neither fuzzy
// nor obsolete, as a change of the text at its msgctxt's module offset that must hold its
// msgid. Plural entries, entries without a msgctxt of the form 0x%08X and a msgctxt given
// twice are refused (each named).
struct PoChanges {
    std::vector<TextChange> changes;
    std::vector<TextRefusal> refusals;
};
[[nodiscard]] PoChanges PoEntriesToChanges(const std::vector<PoEntry>& entries);

}  // namespace zelmor
