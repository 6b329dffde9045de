#pragma once
// The 72-byte Glyph and its trimmed form (the bytes from its first through its last
// non-zero byte), shared by the display, the rasterizer and the text import.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"
#include "font/font_library.h"

namespace zelmor {

using Glyph = std::array<std::uint8_t, kGlyphBytes>;

// The dot in column c and row r (0 to 23): bit 7 - (c mod 8) of byte 3r + c div 8.
[[nodiscard]] constexpr bool GlyphDot(std::span<const std::uint8_t, kGlyphBytes> glyph, int column, int row) {
    return (glyph[static_cast<std::size_t>(kGlyphRowBytes * row + column / 8)] >> (7 - column % 8)) & 1;
}

struct TrimmedGlyphs {
    std::vector<std::uint8_t> data;    // the trimmed glyphs back to back
    std::vector<std::uint8_t> starts;  // one start index (0 to 71) per glyph
    std::vector<std::uint16_t> ends;   // one end entry per glyph: the running total behind it
    std::uint32_t total = 0;           // the final running total
};

// Trims `glyphs` (a multiple of 72 bytes; a trailing partial glyph is ignored). The running
// total starts at `firstEnd` (0, or the symbols' bytes when they precede). A glyph without
// ink trims to no bytes with start index 0, so its end entry repeats the previous one and it
// expands back to a blank glyph. Fails with TooLarge, and returns nothing, when the running
// total would pass 65535, the most a 16-bit end entry can hold.
[[nodiscard]] Result<TrimmedGlyphs> TrimGlyphs(ByteView glyphs, std::uint32_t firstEnd = 0);

// Expands `glyphCount` trimmed glyphs into glyphCount x 72 bytes: glyph k is copied from
// `trimmedData` at e(k - 1) - symbolBase, e(k) - e(k - 1) bytes, to its start index, with
// e(-1) = symbolBase. Checked: the bytes copied are only those that lie inside
// `trimmedData` and inside the glyph (a start index above 71 or a falling end entry leaves
// the glyph blank or cut); missing start or end entries leave their glyphs blank.
[[nodiscard]] std::vector<std::uint8_t> ExpandGlyphs(ByteView trimmedData, ByteView starts,
                                                     std::span<const std::uint16_t> ends, std::int64_t glyphCount,
                                                     std::int32_t symbolBase);

// The library's `charCount` whole glyphs (charCount x 72 bytes), in code table order:
// copied from the standard layout or expanded from the trimmed one. Fails when the
// library is not located or its bytes do not lie inside `mainCode`.
[[nodiscard]] Result<std::vector<std::uint8_t>> LibraryGlyphs(const FontLibrary& library, ByteView mainCode);

// Glyph k of the library as the library picture shows it (the rules of ExpandGlyphs for
// that one glyph), read without expanding the others. Fails when the library is not
// located, k is not below charCount, or its table entries do not lie inside `mainCode`.
[[nodiscard]] Result<Glyph> LibraryGlyph(const FontLibrary& library, ByteView mainCode, std::int64_t k);

// Glyph k as it is stored: in the trimmed layout its start byte and the trimmed bytes
// between its end entries, in the standard layout its 72 bytes (start 0).
struct StoredGlyph {
    std::uint8_t start = 0;
    ByteView bytes;
};
// Fails (CorruptData) unless the glyph lies whole where the layout puts it: table entries
// and bytes inside `mainCode` and the glyph data, end entries that do not fall, and no
// more bytes than the glyph has room for behind its start index.
[[nodiscard]] Result<StoredGlyph> ReadStoredGlyph(const FontLibrary& library, ByteView mainCode, std::int64_t k);

}  // namespace zelmor
