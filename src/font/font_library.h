#pragma once
// The Chinese font library inside the main code data: where its code table, start and
// end tables, glyph data and GB2312 map lie, found by fixed byte patterns.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/byte_pattern.h"
#include "common/bytes.h"
#include "common/json.h"

namespace zelmor {

struct ModuleTable;

// Glyph geometry: 24 rows of 24 dots, 3 bytes per row, bit 7 the leftmost dot, 1 ink.
inline constexpr int kGlyphDots = 24;
inline constexpr int kGlyphRowBytes = 3;
inline constexpr int kGlyphBytes = 72;

// Where the font library lies in the main code data and how it is laid out. All
// offsets count from the first byte of the main code data. `charCount` 0 means none.
struct FontLibrary {
    bool standardLayout = false;
    bool diamondBefore = false;   // U+25C7 just before U+4E00
    bool quotesBefore = false;    // U+201C U+201D just before U+4E00
    std::int32_t codeTableStart = 0;
    std::int32_t charCount = 0;
    std::int32_t glyphDataStart = 0;
    std::int32_t glyphDataLength = 0;
    std::int32_t startTable = 0;     // trimmed layout only
    std::int32_t endTable = 0;       // trimmed layout only
    std::int32_t glyphCapacity = 0;  // trimmed layout only
    std::int32_t mapTable = -1;      // -1 when no map record was found
    std::int32_t symbolBase = 0;     // trimmed layout: bytes of the symbols' trimmed glyphs

    [[nodiscard]] bool located() const { return charCount > 0; }
    bool operator==(const FontLibrary&) const = default;
};

// The searches never look below this offset of the main code data, and a library
// whose U+4E00 lies at or below it counts as not located.
inline constexpr std::int32_t kFontSearchStart = 4096;
// The image-wide search for the GB2312 map starts here; only a first match beyond it counts.
inline constexpr std::int64_t kMapSearchStart = 0x30000;
// The largest value a 16-bit end entry can hold: the trimmed data's limit, symbols included.
inline constexpr std::int32_t kMaxTrimmedBytes = 65535;
// The GB2312 map's first record: code B0A2, a code point U+96xx.
inline constexpr std::uint8_t kMapPattern[] = {0xA2, 0xB0, kPatternWildcard, 0x96};

// The locator's rules, for the checks that ask whether an edited library would still be
// found as it was. E is the offset of the closing pair in the main code data.
// The closing pair: U+9F50 or U+9ED8, then U+9F99.
[[nodiscard]] constexpr bool IsClosingPair(std::uint16_t first, std::uint16_t second) {
    return second == 0x9F99 && (first == 0x9F50 || first == 0x9ED8);
}
// The map record the search for the library starts from: code B0A2 with a code point U+96xx.
[[nodiscard]] constexpr bool IsMapAnchor(std::uint16_t code, std::uint16_t codePoint) {
    return code == 0xB0A2 && (codePoint >> 8) == 0x96;
}
// Bytes E + 5 through E + 141: one above 0x30 there means whole glyphs follow the code table.
inline constexpr std::int64_t kLayoutWindowFirst = 5;
inline constexpr std::int64_t kLayoutWindowLast = 141;
inline constexpr std::uint8_t kLayoutThreshold = 0x30;
// Whether `value` at `position` makes the locator take the layout behind the closing pair
// at `closing` as standard.
[[nodiscard]] constexpr bool MarksStandardLayout(std::int64_t closing, std::int64_t position, std::uint8_t value) {
    return position >= closing + kLayoutWindowFirst && position <= closing + kLayoutWindowLast && value > kLayoutThreshold;
}

// Offset of the match (exact, no wildcard) whose last byte lies nearest at or below
// `lastByteAt`, or -1. Position 0 is never tried as a last byte. `lastByteAt` 0 means the
// buffer's last byte; a value past the end is taken as the last byte; a negative one finds nothing.
[[nodiscard]] std::int64_t FindPatternBackward(ByteView bytes, ByteView pattern, std::int64_t lastByteAt);

// Fills `library` and returns true when a library was located in `mainCode`. On false the
// record is cleared (`charCount` 0). Every offset the locator derives is checked against
// the data's end: a read that would fall outside it means the library is not located, and
// so does a trimmed layout without a start table (E + 4 to E + 7 all zero), a last end
// entry below `symbolBase`, or glyph data that runs past the data's end.
[[nodiscard]] bool LocateFontLibrary(FontLibrary& library, ByteView mainCode);

// The image-wide search for the map pattern A2 B0 ?? 96 from 0x30000: the offset of the
// first match, or -1. The font library is looked for only when this is greater than 0x30000.
[[nodiscard]] std::int64_t FindMapTable(ByteView image);

// The same search made piece by piece while an image is read (ReadAndWalkImage): fed all
// bytes read so far after each piece, it ends with FindMapTable's answer for the whole
// image, a match that starts in one piece and ends in the next included.
class MapTableSearch {
public:
    void Feed(ByteView readSoFar);
    [[nodiscard]] std::int64_t Found() const { return found_; }

private:
    std::int64_t next_ = kMapSearchStart;  // every start below this has been tried
    std::int64_t found_ = -1;
};

// The main code module's data inside the image (the part of it that lies inside), or
// nothing when the table has no main code module.
[[nodiscard]] ByteView MainCodeData(ByteView image, const ModuleTable& table);

// The font part of opening an image: the map search (or `mapSearch`, its answer when
// already made over these bytes), then the locator on the main code data. A cleared
// record (`charCount` 0) when either does not find the library.
[[nodiscard]] FontLibrary AnalyseFontLibrary(ByteView image, const ModuleTable& table,
                                             std::optional<std::int64_t> mapSearch = std::nullopt);

// The font summary texts: "0x" and eight upper-case hex digits; the length is followed by
// "标准" for the standard layout. Empty texts for a library that is not located.
struct FontSummary {
    std::string glyphDataLength;  // 字库长度 (Edit2)
    std::string codeTableStart;   // 文字地址 (Edit3)
    std::string charCount;        // 文字数量 (Edit4)
    std::string glyphDataStart;   // 字库地址 (Edit5)
};
[[nodiscard]] std::string OffsetText(std::int64_t value);  // "0x" + 8 upper-case hex digits
[[nodiscard]] FontSummary FontSummaryTexts(const FontLibrary& library);

// The record as a JSON object with its fields under their names (null where the layout
// does not use a field), or null when no library is located.
[[nodiscard]] Json FontLibraryJson(const FontLibrary& library);

// The library's bytes inside the main code data as [offset, length) pairs: the code table,
// the glyph data (the standard layout's whole glyphs; the trimmed layout's start and end
// tables and its data up to the capacity) and the map records. Empty when not located; a
// range may run past the data's end (the map's).
[[nodiscard]] std::vector<std::pair<std::int64_t, std::int64_t>> FontLibraryRanges(const FontLibrary& library);

// Reads the 16-bit little-endian end table of `count` entries at `offset`; empty when it
// does not lie inside `bytes`.
[[nodiscard]] std::vector<std::uint16_t> ReadEndTable(ByteView bytes, std::int64_t offset, std::int64_t count);

}  // namespace zelmor
