#pragma once
// "补字": the characters the main code's texts use (and the texts typed for them) that the
// font library lacks, added by a text import of the library's own list with the held
// glyphs kept (ImportTextToFontLibrary with keepGlyphs), the new ones drawn.
//
// The code table has a fixed number of entries: the locator finds U+4E00 at its start and the
// closing pair at its end, and the library must be found as it was. So a missing character
// cannot be appended; it takes the entry of a held character the receiver is least likely to
// draw, chosen in this order, each group from the highest GB2312 code down:
//   1. entries an import cannot keep: a character outside GB2312, or one held earlier in the
//      table (a repeat);
//   2. GB2312's second-level hanzi (lead byte D8..F7, the rarer ones) that no string of the
//      main code holds (a string with a single double-byte character counts too) and no
//      typed text uses;
//   3. the other held characters that no string and no typed text uses.
// U+4E00 and the closing pair keep their entries. The front end asks before it writes, naming
// every character that is replaced.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"
#include "edit/image_state.h"

namespace zelmor {

struct TextImportResult;

inline constexpr char kMissingGlyphsLabel[] = "补字";  // the button and its undo step
inline constexpr char kNothingMissingText[] = "文字用到的字, 字库都有: 不用补字";

struct MissingGlyphsPlan {
    std::u32string missing;          // GB2312 characters used and not held, ascending by code point
    std::u32string replaced;         // the held characters whose entries they take, in the same order
    std::vector<std::uint8_t> list;  // the library's list with those entries replaced: FF FE, then UTF-16LE

    [[nodiscard]] bool NothingMissing() const { return missing.empty(); }
};

// Plans "补字" for the image as it is, with `typed` (UTF-8 texts typed and not yet written)
// counted as used. Fails when the image has no texts to read (no main code, a packed one),
// when no library of at least 40 characters is located (kNoLibraryMessage), and (DoesNotFit)
// when fewer entries can be given up than characters are missing, saying how many fit. A plan
// without missing characters has no list.
[[nodiscard]] Result<MissingGlyphsPlan> PlanMissingGlyphs(ByteView image, const ImageState& state,
                                                          std::span<const std::string> typed);

// The question before the import: what is missing, and which characters give up their entries.
[[nodiscard]] std::string MissingGlyphsQuestion(const MissingGlyphsPlan& plan);
// What is said after it: the characters added, the glyphs kept and drawn.
[[nodiscard]] std::string MissingGlyphsDoneText(const MissingGlyphsPlan& plan, const TextImportResult& result);

}  // namespace zelmor
