#pragma once
// The single-character inspector of the generator page: a character's GB2312 code, zone
// and position, the character of a typed code, the dot grid's cells and the three scroll
// bars that move the drawing and size the font.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"
#include "font/glyph_canvas.h"

namespace zelmor {

inline constexpr char kInspectorStartCharacter[] = "海";
inline constexpr char kInspectorStartCode[] = "BAA3";
inline constexpr char kInspectorStartZone[] = "1A";
inline constexpr char kInspectorStartPosition[] = "03";
inline constexpr int kCodeBoxLength = 4;

// What the code, zone and position boxes show for a character.
struct CharacterCode {
    std::string code;      // b0 and b1 as upper-case hex, b0 first ("BAA3")
    std::string zone;      // (b0 - 0xA0) mod 256, two upper-case hex digits ("1A")
    std::string position;  // (b1 - 0xA0) mod 256 ("03")
    bool operator==(const CharacterCode&) const = default;
};

// Edit7Change: the boxes for a code page 936 text; nothing (the boxes stay) when it is
// shorter than 2 bytes. Bytes after the first two are ignored.
[[nodiscard]] std::optional<CharacterCode> CodeOfCharacter(ByteView cp936);
// The same for the box's text as UTF-8.
[[nodiscard]] std::optional<CharacterCode> CodeOfCharacterText(std::string_view utf8);

// Edit8Change: the character box's new text (UTF-8) for a typed code. Nothing (no change)
// unless the code holds exactly 4 characters. "0x" + the code is read as an integer v; the
// bytes (v >> 8) & 0xFF, v & 0xFF, ended at the first zero byte, are the character ("4142"
// -> "AB", "0041" -> "", "4100" -> "A"). Fails with "'0x<code>' is not a valid integer
// value" (InvalidArgument) when it is not a number, and with "编码 <code> 没有对应的字符"
// (NotFound) when its bytes hold no character (D7FA: row 55 of the grid ends at D7F9),
// rather than give a replacement character whose code would read 3F3F.
[[nodiscard]] Result<std::optional<std::string>> CharacterOfCode(std::string_view typed);
// Whether code page 936 bytes decode to characters that encode back to the same bytes.
[[nodiscard]] bool HoldsCharacters(ByteView cp936);
[[nodiscard]] std::string CodeHoldsNoCharacterMessage(std::string_view code);
// The code's bytes, as above, without the conversion to UTF-8.
[[nodiscard]] Result<std::optional<std::vector<std::uint8_t>>> CharacterBytesOfCode(std::string_view typed);

// The scroll bars: ScrollBar1 sets offsetY (0 to 12), ScrollBar2 offsetX (0 to 12),
// ScrollBar3 the size in points (12 to 24). Positions outside the range are clamped.
enum class InspectorScrollBar { ScrollBar1 = 1, ScrollBar2 = 2, ScrollBar3 = 3 };
struct ScrollBarRange {
    int minimum;
    int maximum;
    int start;
};
[[nodiscard]] ScrollBarRange ScrollBarRangeOf(InspectorScrollBar bar);
void ApplyScrollBar(RasterSettings& settings, InspectorScrollBar bar, int position);

// After the font dialog, whatever the user did in it: the chosen family, weight and style
// when accepted, and the size back to 18 points in any case.
void ApplyFontChoice(RasterSettings& settings, const std::optional<std::string>& family, int weight, bool italic);

// StringGrid2DrawCell: a cell is painted ink when its text ends with a space.
[[nodiscard]] bool DotCellIsInk(std::string_view cellText);
inline constexpr char kInkCellText[] = " ";
inline constexpr std::uint32_t kInkCellColour = 0xFF0000;  // pure red, 0xRRGGBB

}  // namespace zelmor
