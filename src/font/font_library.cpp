/*
 * Finds the font library inside the main code data by fixed byte patterns. It looks for the
 * closing pair at or after kFontSearchStart, then searches backward for U+4E00, the start of the
 * code table, and derives the character count from the distance between them. The bytes behind the
 * pair decide whether whole glyphs follow (the standard layout) or a start table, an end table and
 * trimmed glyph data do. AnalyseFontLibrary chains the image-wide map search, MainCodeData and the
 * locator. The remaining functions turn a located record into byte ranges, summary texts or JSON,
 * or read its end table.
 */
#include "font/font_library.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "image/module_table.h"

namespace zelmor {
namespace {

constexpr std::uint8_t kClosingPairMain[] = {0x50, 0x9F, 0x99, 0x9F};   // U+9F50 U+9F99
constexpr std::uint8_t kClosingPairOther[] = {0xD8, 0x9E, 0x99, 0x9F};  // U+9ED8 U+9F99
constexpr std::uint8_t kFirstCodePoint[] = {0x00, 0x4E};                 // U+4E00
constexpr std::uint8_t kDiamond[] = {0xC7, 0x25};
constexpr std::uint8_t kQuotes[] = {0x1C, 0x20, 0x1D, 0x20};

// The closing pair must stand at least this far behind U+4E00's last byte.
constexpr std::int64_t kCodeTableMinSpan = 100;
constexpr std::int64_t kStartTableWindow = 4;  // the start table begins within E + 4 to E + 7
constexpr std::int64_t kEndTableGap = 5;       // at most five zero bytes before the end table
constexpr std::int64_t kGlyphDataGap = 8;      // at most eight zero bytes before the glyph data

// Gives nothing instead of reading when the position lies outside the bytes.
std::optional<std::uint8_t> ByteAt(ByteView bytes, std::int64_t position) {
    if (!RangeFits(static_cast<std::int64_t>(bytes.size()), position, 1)) return std::nullopt;
    return bytes[static_cast<std::size_t>(position)];
}

// A range that does not lie inside the bytes counts as no match.
bool BytesEqual(ByteView bytes, std::int64_t position, ByteView expected) {
    const auto range = SubRange(bytes, position, static_cast<std::int64_t>(expected.size()));
    return range && std::equal(range->begin(), range->end(), expected.begin());
}

// The first offset among x to x + n - 1 that holds a non-zero byte, or x + n when all are
// zero; nothing when a byte it has to read lies outside.
std::optional<std::int64_t> SkipZeros(ByteView bytes, std::int64_t x, std::int64_t n) {
    for (std::int64_t k = 0; k < n; ++k) {
        const auto b = ByteAt(bytes, x + k);
        if (!b) return std::nullopt;
        if (*b != 0) return x + k;
    }
    return x + n;
}

// Trimmed layout: s is the number of symbols whose entries precede U+4E00's in each table (the
// diamond 1, the quotes 2, none 0). The diamond wins if both match. For example, with E = 1000,
// zeros at 1004 and 1005 and a non-zero byte at 1006, first = 1006 and, with s = 1, startTable =
// 1007.
[[nodiscard]] bool LocateTrimmed(FontLibrary& lib, ByteView data, std::int64_t e) {
    const std::int64_t size = static_cast<std::int64_t>(data.size());
    const std::int64_t s = lib.diamondBefore ? 1 : lib.quotesBefore ? 2 : 0;
    const auto first = SkipZeros(data, e + 4, kStartTableWindow);
    if (!first || *first == e + 4 + kStartTableWindow) return false;  // no start table
    const std::int64_t startTable = *first + s;
    if (!RangeFits(size, *first, s + lib.charCount)) return false;
    // The end table begins after up to five zero bytes, then skips the s two-byte entries of the
    // symbols.
    const auto gap = SkipZeros(data, startTable + lib.charCount, kEndTableGap);
    if (!gap) return false;
    const std::int64_t endTable = *gap + 2 * s;
    const std::int64_t endTableBytes = 2 * (static_cast<std::int64_t>(lib.charCount) + s);
    if (!RangeFits(size, *gap, endTableBytes)) return false;
    // With symbols, the base comes from the byte two before the end table, the first byte of the
    // last symbol's entry.
    const std::int32_t symbolBase = s > 0 ? data[static_cast<std::size_t>(endTable - 2)] : 0;
    const std::int64_t t = endTable + 2 * static_cast<std::int64_t>(lib.charCount);
    // The entry at t - 2 is the last glyph's running total, so length is the trimmed data of the
    // code table's glyphs alone. For example, a symbolBase of 40 and a last entry of 5040 give
    // 5000.
    const auto lastEnd = ReadLE16(data, t - 2);
    if (!lastEnd || *lastEnd < symbolBase) return false;
    const std::int32_t length = *lastEnd - symbolBase;
    // Up to eight zero bytes precede the data. glyphDataStart skips the symbols' symbolBase bytes,
    // while the range check starts at the gap so those bytes must also lie inside.
    const auto dataGap = SkipZeros(data, t, kGlyphDataGap);
    if (!dataGap) return false;
    const std::int64_t glyphDataStart = *dataGap + symbolBase;
    // The trimmed data, the symbols' glyphs included, has to lie inside.
    if (!RangeFits(size, *dataGap, static_cast<std::int64_t>(symbolBase) + length)) return false;

    // 0xFF room behind the glyph data; the 16-bit end entries can address no more than
    // kMaxTrimmedBytes of trimmed data, symbols included, so the capacity stops there.
    const std::int64_t roomLimit = kMaxTrimmedBytes - symbolBase - length;
    // Counts the 0xFF bytes right behind the glyph data, stopping at the first other byte, at the
    // data's end, or at roomLimit. For example, a symbolBase of 40 and a length of 5000 allow at
    // most 60495.
    std::int64_t room = 0;
    for (std::int64_t p = glyphDataStart + length; room < roomLimit && p < size; ++p, ++room)
        if (data[static_cast<std::size_t>(p)] != 0xFF) break;

    // Fields are written only after every check has passed; on false the caller discards lib
    // anyway.
    lib.standardLayout = false;
    lib.startTable = static_cast<std::int32_t>(startTable);
    lib.endTable = static_cast<std::int32_t>(endTable);
    lib.symbolBase = symbolBase;
    lib.glyphDataLength = length;
    lib.glyphDataStart = static_cast<std::int32_t>(glyphDataStart);
    lib.glyphCapacity = static_cast<std::int32_t>(length + room);
    return true;
}

}  // namespace

// q is the candidate match's last byte and moves downward. The loop stops before q = 0 or once the
// match would start before the buffer. For example, size 10 with lastByteAt 0 starts at q = 9.
std::int64_t FindPatternBackward(ByteView bytes, ByteView pattern, std::int64_t lastByteAt) {
    const std::int64_t size = static_cast<std::int64_t>(bytes.size());
    const std::int64_t len = static_cast<std::int64_t>(pattern.size());
    if (len == 0 || size == 0 || lastByteAt < 0) return -1;
    const std::int64_t from = (lastByteAt == 0 || lastByteAt > size - 1) ? size - 1 : lastByteAt;
    for (std::int64_t q = from; q >= 1 && q - len + 1 >= 0; --q) {
        const std::uint8_t* at = bytes.data() + (q - len + 1);
        if (std::memcmp(at, pattern.data(), static_cast<std::size_t>(len)) == 0) return q - len + 1;
    }
    return -1;
}

bool LocateFontLibrary(FontLibrary& library, ByteView mainCode) {
    // Cleared first so that every false return leaves the caller's record empty; the work happens
    // on the local lib, which is copied out only on success.
    library = FontLibrary{};
    FontLibrary lib;
    const std::int64_t size = static_cast<std::int64_t>(mainCode.size());
    std::int64_t e = FindPattern(mainCode, kClosingPairMain, kFontSearchStart);
    // The other closing pair is tried only when the main one is absent.
    if (e < 0) e = FindPattern(mainCode, kClosingPairOther, kFontSearchStart);
    if (e < 0) return false;
    // The last byte of U+4E00 must lie at least kCodeTableMinSpan bytes behind the closing pair.
    const std::int64_t codeTableStart = FindPatternBackward(mainCode, kFirstCodePoint, e - kCodeTableMinSpan);
    // Rejects both no match (-1) and a code table at or below the search start.
    if (codeTableStart <= kFontSearchStart) return false;

    lib.codeTableStart = static_cast<std::int32_t>(codeTableStart);
    lib.diamondBefore = BytesEqual(mainCode, codeTableStart - 2, kDiamond);
    lib.quotesBefore = BytesEqual(mainCode, codeTableStart - 4, kQuotes);
    // Only the window's bytes that lie inside the data are examined.
    for (std::int64_t p = e + kLayoutWindowFirst; p <= e + kLayoutWindowLast && p < size; ++p)
        if (MarksStandardLayout(e, p, mainCode[static_cast<std::size_t>(p)])) {
            // The first qualifying byte settles the layout as standard, so later bytes need not be
            // read.
            lib.standardLayout = true;
            break;
        }
    // Counts the two-byte entries from U+4E00 up to the pair's first code point, plus the pair
    // itself. For example, codeTableStart 5000 and e 5200 give 100 + 2 = 102.
    lib.charCount = static_cast<std::int32_t>((e - codeTableStart) / 2 + 2);

    if (lib.standardLayout) {
        // Standard glyphs start six bytes past E. When the diamond precedes U+4E00, its whole
        // glyph comes first and is skipped.
        const std::int64_t start = e + (lib.diamondBefore ? 6 + kGlyphBytes : 6);
        const std::int64_t length = static_cast<std::int64_t>(lib.charCount) * kGlyphBytes;
        if (!RangeFits(size, start, length)) return false;
        lib.glyphDataStart = static_cast<std::int32_t>(start);
        lib.glyphDataLength = static_cast<std::int32_t>(length);
    } else if (!LocateTrimmed(lib, mainCode, e)) {
        return false;
    }
    // The map record is optional here; FindPattern's -1 stays -1 and marks it absent.
    lib.mapTable = static_cast<std::int32_t>(FindPattern(mainCode, kMapPattern, kFontSearchStart));
    library = lib;
    return true;
}

std::int64_t FindMapTable(ByteView image) { return FindPattern(image, kMapPattern, kMapSearchStart); }

void MapTableSearch::Feed(ByteView readSoFar) {
    if (found_ >= 0) return;
    // Searches only from next_, so bytes already tried are not scanned again.
    const std::int64_t found = FindPattern(readSoFar, kMapPattern, next_);
    if (found >= 0) {
        found_ = found;
        return;
    }
    // Every start whose match would have arrived whole has been tried.
    next_ = std::max(next_, static_cast<std::int64_t>(readSoFar.size()) - static_cast<std::int64_t>(sizeof kMapPattern) + 1);
}

std::vector<std::pair<std::int64_t, std::int64_t>> FontLibraryRanges(const FontLibrary& l) {
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    if (!l.located()) return ranges;
    const std::int64_t n = l.charCount;
    // Two bytes per code table entry; the start table takes one byte per glyph, the end table two
    // and the map four.
    ranges.emplace_back(l.codeTableStart, 2 * n);
    if (l.standardLayout) {
        ranges.emplace_back(l.glyphDataStart, kGlyphBytes * n);
    } else {
        ranges.emplace_back(l.startTable, n);
        ranges.emplace_back(l.endTable, 2 * n);
        ranges.emplace_back(l.glyphDataStart, l.glyphCapacity);
    }
    if (l.mapTable >= 0) ranges.emplace_back(l.mapTable, 4 * n);
    return ranges;
}

ByteView MainCodeData(ByteView image, const ModuleTable& table) {
    const auto mainCode = table.MainCode();
    const std::int32_t mainCodeSize = table.MainCodeSize();
    if (!mainCode || mainCodeSize <= 0) return {};
    const std::int64_t start = *mainCode;
    const std::int64_t size = static_cast<std::int64_t>(image.size());
    // A start outside the image gives an empty view.
    if (start < 0 || start >= size) return {};
    // The module is cut at the image's end. For example, start 0x1000 and size 0x500 in an image
    // of 0x1200 bytes give 0x200 bytes.
    const std::int64_t length = std::min<std::int64_t>(mainCodeSize, size - start);
    return image.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
}

FontLibrary AnalyseFontLibrary(ByteView image, const ModuleTable& table, std::optional<std::int64_t> mapSearch) {
    FontLibrary library;
    const std::int64_t map = mapSearch ? *mapSearch : FindMapTable(image);
    // Both no match (-1) and a match exactly at kMapSearchStart leave the record cleared.
    if (map <= kMapSearchStart) return library;
    const ByteView mainCode = MainCodeData(image, table);
    if (mainCode.empty()) return library;
    // A library not located leaves the record cleared, which is this function's answer then.
    (void)LocateFontLibrary(library, mainCode);
    return library;
}

std::string OffsetText(std::int64_t value) {
    char text[24];
    // Masking to 32 bits makes a negative value print as its low 32 bits, so -1 shows as
    // 0xFFFFFFFF.
    std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(value) & 0xFFFFFFFFull);
    return text;
}

FontSummary FontSummaryTexts(const FontLibrary& library) {
    FontSummary summary;
    if (!library.located()) return summary;
    summary.glyphDataLength = OffsetText(library.glyphDataLength) + (library.standardLayout ? "标准" : "");
    summary.codeTableStart = OffsetText(library.codeTableStart);
    summary.charCount = std::to_string(library.charCount);
    summary.glyphDataStart = OffsetText(library.glyphDataStart);
    return summary;
}

Json FontLibraryJson(const FontLibrary& library) {
    if (!library.located()) return nullptr;
    Json json;
    // Fields the standard layout never sets become null instead of their leftover zeros.
    const auto trimmedOnly = [&](std::int64_t v) { return library.standardLayout ? Json() : Json(v); };
    json["standardLayout"] = library.standardLayout;
    json["diamondBefore"] = library.diamondBefore;
    json["quotesBefore"] = library.quotesBefore;
    json["codeTableStart"] = library.codeTableStart;
    json["charCount"] = library.charCount;
    json["glyphDataStart"] = library.glyphDataStart;
    json["glyphDataLength"] = library.glyphDataLength;
    json["startTable"] = trimmedOnly(library.startTable);
    json["endTable"] = trimmedOnly(library.endTable);
    json["glyphCapacity"] = trimmedOnly(library.glyphCapacity);
    json["mapTable"] = library.mapTable;
    json["symbolBase"] = trimmedOnly(library.symbolBase);
    return json;
}

std::vector<std::uint16_t> ReadEndTable(ByteView bytes, std::int64_t offset, std::int64_t count) {
    // The upper bound keeps count * 2 from overflowing.
    if (count <= 0 || count > INT64_MAX / 4) return {};
    const auto range = SubRange(bytes, offset, count * 2);
    if (!range) return {};
    std::vector<std::uint16_t> ends(static_cast<std::size_t>(count));
    for (std::size_t k = 0; k < ends.size(); ++k)
        ends[k] = static_cast<std::uint16_t>((*range)[2 * k] | ((*range)[2 * k + 1] << 8));
    return ends;
}

}  // namespace zelmor
