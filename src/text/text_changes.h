#pragma once
// Changes of the main code's texts: each new text is checked against the text it replaces
// before anything is written, and every refusal is given (entry, reason), so a front end
// shows them all at once and writes nothing when there is one.
//
// A new text is UTF-8, encoded to GB2312 (printable ASCII and GB2312's double-byte
// characters only); it must fit the old text's room (a shorter one is padded with zero
// bytes), keep the old text's printf conversions in kind and order (the receiver passes
// arguments to them), and, unless missing characters are allowed, use only characters the
// font library holds or the old text already holds.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"
#include "font/font_library.h"
#include "text/menu_texts.h"

namespace zelmor {

struct TextChange {
    std::string entry;                    // how refusals name it ("0x0001A020", "PO 第 12 行")
    std::int64_t moduleOffset = 0;        // where the text starts in the main code data
    std::optional<std::string> expected;  // the text the image must hold there (a PO entry's msgid)
    std::string text;                     // the new text, UTF-8
};

struct TextRefusal {
    std::string entry;
    std::string reason;
};
// "entry: reason", as every front end lists a refusal.
[[nodiscard]] std::string TextRefusalLine(const TextRefusal& refusal);

// The bytes one change writes: the room's bytes, the new text padded with zeros.
struct TextWrite {
    std::int64_t moduleOffset = 0;
    std::vector<std::uint8_t> bytes;
};

struct TextChangePlan {
    std::vector<TextWrite> writes;               // in offset order
    std::vector<std::string> alreadyWritten;     // entries whose new text the image holds already
    std::vector<TextRefusal> refusals;
    bool missingCharacters = false;              // a refusal names characters the library lacks
    bool missingUnchecked = false;               // a refusal says the missing check cannot run (no library)

    [[nodiscard]] bool Refused() const { return !refusals.empty(); }
};

// The printf conversions of a text, in order, each as the argument it takes: "%d" and "%i"
// give "int", "%-8s" gives "char*", "%ld" gives "long", a "*" width or precision gives an
// "int" of its own; "%%" takes none.
[[nodiscard]] std::vector<std::string> PrintfConversions(std::string_view text);
// The conversion specifications as written ("%-8s %d"), for messages.
[[nodiscard]] std::string PrintfConversionsText(std::string_view text);

// `utf8` in GB2312; fails (InvalidArgument) naming the first character that is neither
// printable ASCII nor a GB2312 character, or bytes that are not UTF-8.
[[nodiscard]] Result<std::vector<std::uint8_t>> EncodeTextGb2312(std::string_view utf8);

// Checks `changes` against the texts of `mainCode` (`texts`, found there with `font`).
// Without a located library the missing check cannot run: every change that needs it is
// refused unless `allowMissing`.
[[nodiscard]] TextChangePlan PlanTextChanges(ByteView mainCode, const MainCodeTexts& texts, const FontLibrary& font,
                                             std::span<const TextChange> changes, bool allowMissing);

}  // namespace zelmor
