/*
 * Converts between whole 72-byte glyphs and their trimmed form, and reads glyphs out of a located
 * font library in the main code data. TrimGlyphs cuts each glyph to its first through last
 * non-zero byte, recording a start index and a running end total. ExpandGlyphs places those bytes
 * back at their start indexes. The end entries are running totals that begin at symbolBase, so
 * glyph k's bytes sit at e(k - 1) - symbolBase in the glyph data and number e(k) - e(k - 1). The
 * library readers copy standard-layout glyphs directly and go through the start and end tables for
 * the trimmed layout.
 */
#include "font/glyph.h"

#include <algorithm>
#include <optional>
#include <string>

namespace zelmor {

Result<TrimmedGlyphs> TrimGlyphs(ByteView glyphs, std::uint32_t firstEnd) {
    TrimmedGlyphs out;
    const std::size_t count = glyphs.size() / kGlyphBytes;
    out.starts.reserve(count);
    out.ends.reserve(count);
    std::uint32_t total = firstEnd;
    // The starting total alone can already exceed what a 16-bit end entry holds.
    if (total > static_cast<std::uint32_t>(kMaxTrimmedBytes))
        return Fail(ErrorCode::TooLarge, "裁剪后的字形数据超过 65535 字节");
    for (std::size_t i = 0; i < count; ++i) {
        const ByteView glyph = glyphs.subspan(i * kGlyphBytes, kGlyphBytes);
        const auto first = std::find_if(glyph.begin(), glyph.end(), [](std::uint8_t b) { return b != 0; });
        std::size_t f = 0;
        std::size_t n = 0;
        if (first != glyph.end()) {
            f = static_cast<std::size_t>(first - glyph.begin());
            std::size_t l = kGlyphBytes - 1;
            while (glyph[l] == 0) --l;
            n = l - f + 1;
        }
        // Checked before anything is appended. Since total is at most 65535 and n at most 72, the
        // sum cannot wrap.
        if (total + n > static_cast<std::uint32_t>(kMaxTrimmedBytes))
            return Fail(ErrorCode::TooLarge, "裁剪后的字形数据超过 65535 字节");
        out.data.insert(out.data.end(), glyph.begin() + static_cast<std::ptrdiff_t>(f),
                        glyph.begin() + static_cast<std::ptrdiff_t>(f + n));
        total += static_cast<std::uint32_t>(n);
        // f is below 72 and total at most 65535, so both casts keep their values.
        out.starts.push_back(static_cast<std::uint8_t>(f));
        out.ends.push_back(static_cast<std::uint16_t>(total));
    }
    out.total = total;
    return out;
}

std::vector<std::uint8_t> ExpandGlyphs(ByteView trimmedData, ByteView starts, std::span<const std::uint16_t> ends,
                                       std::int64_t glyphCount, std::int32_t symbolBase) {
    if (glyphCount <= 0) return {};
    std::vector<std::uint8_t> out(static_cast<std::size_t>(glyphCount) * kGlyphBytes, 0);
    // Offsets into trimmedData are measured from symbolBase, because the symbols' trimmed bytes
    // are not part of it.
    std::int64_t previous = symbolBase;
    const std::int64_t available = static_cast<std::int64_t>(trimmedData.size());
    for (std::int64_t k = 0; k < glyphCount; ++k) {
        if (static_cast<std::size_t>(k) >= starts.size() || static_cast<std::size_t>(k) >= ends.size()) break;
        const std::int64_t end = ends[static_cast<std::size_t>(k)];
        const std::int64_t start = starts[static_cast<std::size_t>(k)];
        const std::int64_t from = previous - symbolBase;
        std::int64_t n = end - previous;
        // previous moves on even for a glyph that is skipped, so a bad entry blanks only its own
        // glyph.
        previous = end;
        if (n <= 0 || start >= kGlyphBytes || from < 0 || from >= available) continue;
        // Clamped to the glyph's room and to the data. For example, start 60 with n 20 copies 12
        // bytes.
        n = std::min({n, kGlyphBytes - start, available - from});
        std::copy_n(trimmedData.begin() + from, n, out.begin() + k * kGlyphBytes + start);
    }
    return out;
}

Result<std::vector<std::uint8_t>> LibraryGlyphs(const FontLibrary& library, ByteView mainCode) {
    if (!library.located()) return Fail(ErrorCode::NotFound, "没有找到字库");
    const std::int64_t count = library.charCount;
    if (library.standardLayout) {
        const auto glyphs = SubRange(mainCode, library.glyphDataStart, count * kGlyphBytes);
        if (!glyphs) return Fail(ErrorCode::OutOfRange, "字库数据超出主程序范围");
        return std::vector<std::uint8_t>(glyphs->begin(), glyphs->end());
    }
    const auto trimmed = SubRange(mainCode, library.glyphDataStart, library.glyphDataLength);
    const auto starts = SubRange(mainCode, library.startTable, count);
    const std::vector<std::uint16_t> ends = ReadEndTable(mainCode, library.endTable, count);
    // Any table or data range outside the main code fails the whole read instead of giving partly
    // blank glyphs.
    if (!trimmed || !starts || ends.empty()) return Fail(ErrorCode::OutOfRange, "字库数据超出主程序范围");
    return ExpandGlyphs(*trimmed, *starts, ends, count, library.symbolBase);
}

namespace {

struct TrimmedEntry {
    std::int64_t start = 0;
    std::int64_t previousEnd = 0;  // e(k - 1), symbolBase for the first glyph
    std::int64_t end = 0;          // e(k)
};

// The start byte and the two end entries of trimmed glyph k; nothing when one lies outside.
std::optional<TrimmedEntry> ReadTrimmedEntry(const FontLibrary& library, ByteView mainCode, std::int64_t k) {
    const auto start = SubRange(mainCode, library.startTable + k, 1);
    const auto end = ReadLE16(mainCode, library.endTable + 2 * k);
    // Glyph 0 has no previous entry; its bytes begin at symbolBase.
    const auto previous = k == 0 ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(library.symbolBase))
                                 : ReadLE16(mainCode, library.endTable + 2 * (k - 1));
    if (!start || !end || !previous) return std::nullopt;
    return TrimmedEntry{(*start)[0], *previous, *end};
}

Status CheckGlyphIndex(const FontLibrary& library, std::int64_t k) {
    if (!library.located()) return Fail(ErrorCode::NotFound, "没有找到字库");
    // k must name one of the charCount glyphs.
    if (k < 0 || k >= library.charCount) return Fail(ErrorCode::OutOfRange, "字库中没有第 " + std::to_string(k) + " 个字");
    return {};
}

}  // namespace

Result<Glyph> LibraryGlyph(const FontLibrary& library, ByteView mainCode, std::int64_t k) {
    if (auto index = CheckGlyphIndex(library, k); !index) return unexpected(index.error());
    Glyph glyph{};
    if (library.standardLayout) {
        const auto bytes = SubRange(mainCode, library.glyphDataStart + k * kGlyphBytes, kGlyphBytes);
        if (!bytes) return Fail(ErrorCode::OutOfRange, "字库数据超出主程序范围");
        std::copy(bytes->begin(), bytes->end(), glyph.begin());
        return glyph;
    }
    const auto entry = ReadTrimmedEntry(library, mainCode, k);
    const auto trimmed = SubRange(mainCode, library.glyphDataStart, library.glyphDataLength);
    if (!entry || !trimmed) return Fail(ErrorCode::OutOfRange, "字库数据超出主程序范围");
    const std::int64_t from = entry->previousEnd - library.symbolBase;
    // An offset outside the trimmed data gives a blank glyph rather than an error, as ExpandGlyphs
    // would.
    if (from < 0 || from >= static_cast<std::int64_t>(trimmed->size())) return glyph;
    const std::uint8_t start = static_cast<std::uint8_t>(entry->start);
    const std::uint16_t end = static_cast<std::uint16_t>(entry->end);
    // Passing the data from `from` with previousEnd as the base makes ExpandGlyphs copy from
    // offset 0 for end - previousEnd bytes.
    const auto expanded = ExpandGlyphs(trimmed->subspan(static_cast<std::size_t>(from)), ByteView(&start, 1),
                                       std::span<const std::uint16_t>(&end, 1), 1,
                                       static_cast<std::int32_t>(entry->previousEnd));
    std::copy(expanded.begin(), expanded.end(), glyph.begin());
    return glyph;
}

Result<StoredGlyph> ReadStoredGlyph(const FontLibrary& library, ByteView mainCode, std::int64_t k) {
    if (auto index = CheckGlyphIndex(library, k); !index) return unexpected(index.error());
    if (library.standardLayout) {
        const auto bytes = SubRange(mainCode, library.glyphDataStart + k * kGlyphBytes, kGlyphBytes);
        if (!bytes) return Fail(ErrorCode::CorruptData, "字形超出主程序范围");
        return StoredGlyph{0, *bytes};
    }
    const auto entry = ReadTrimmedEntry(library, mainCode, k);
    const auto trimmed = SubRange(mainCode, library.glyphDataStart, library.glyphDataLength);
    if (!entry || !trimmed) return Fail(ErrorCode::CorruptData, "字形的表项超出主程序范围");
    // A falling end entry gives a negative length.
    const std::int64_t length = entry->end - entry->previousEnd;
    if (length < 0) return Fail(ErrorCode::CorruptData, "字形的结束表项比前一个小");
    // For example, start 60 with length 13 would reach byte 73 of a 72-byte glyph.
    if (entry->start + length > kGlyphBytes) return Fail(ErrorCode::CorruptData, "字形的数据超出 72 字节");
    // The glyph's bytes are located relative to the glyph data, after the symbols' symbolBase
    // bytes.
    const auto bytes = SubRange(*trimmed, entry->previousEnd - library.symbolBase, length);
    if (!bytes) return Fail(ErrorCode::CorruptData, "字形的数据超出字库范围");
    return StoredGlyph{static_cast<std::uint8_t>(entry->start), *bytes};
}

}  // namespace zelmor
