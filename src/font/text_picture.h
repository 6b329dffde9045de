#pragma once
// A text drawn as the receiver draws it with the firmware's own glyphs: one 24 x 24 cell
// per character, left to right without a gap, a line break starting a new row of cells; a
// character the library lacks is a cell framed along its edge; an ASCII character is a
// 12 x 24 cell drawn with the rasterizer's font (the receiver draws ASCII with a font of
// its own), so a channel name like "CCTV-1 综合" reads whole.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"
#include "common/grey_bitmap.h"
#include "common/limits.h"
#include "common/picture_bitmap.h"
#include "font/font_library.h"
#include "font/glyph_canvas.h"

namespace zelmor {

inline constexpr int kTextCellHeight = kGlyphDots;
inline constexpr int kWideCellWidth = kGlyphDots;
inline constexpr int kAsciiCellWidth = 12;
// Pixels per dot.
inline constexpr int kMinTextScale = 1;
inline constexpr int kMaxTextScale = 8;
inline constexpr int kDefaultTextScale = 2;
// Pixels per dot of the font page's preview line (the window's and the page's).
inline constexpr int kPreviewTextScale = 2;

// What a dot of the drawn text is.
enum class TextDot : std::uint8_t { Background, Ink, AsciiInk, MissingFrame };

// The grey levels of the printed form: background 255, ink 0, ASCII ink 96, missing frame 128.
inline constexpr std::uint8_t kTextBackgroundLevel = 255;
inline constexpr std::uint8_t kTextInkLevel = 0;
inline constexpr std::uint8_t kTextAsciiLevel = 96;
inline constexpr std::uint8_t kTextMissingLevel = 128;

// Colours (0xRRGGBB) for each kind of dot, for a picture in colour.
struct TextPalette {
    std::uint32_t background = kWhite;
    std::uint32_t ink = kBlack;
    std::uint32_t asciiInk = 0x606060;
    std::uint32_t missingFrame = 0x808080;
};
// As a TV shows it: light ink on a dark band, the missing characters framed in red.
inline constexpr TextPalette kScreenTextPalette{0x101828, 0xF0F0F0, 0xC8C8C8, 0xFF2020};

// The size in dots of the text's cells: the widest row, 24 dots per row. A final line
// break ends the last row rather than starting an empty one.
struct TextPictureSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};
[[nodiscard]] TextPictureSize MeasureTextPicture(std::u32string_view text);

struct TextDots {
    int width = 0;   // in dots
    int height = 0;
    std::vector<TextDot> dots;  // width x height, row after row
    std::u32string missing;     // the characters drawn as frames, each once, in order of first appearance

    [[nodiscard]] TextDot At(int x, int y) const {
        return dots[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};

// The text's dots. Refused before anything is drawn: an empty picture (InvalidArgument),
// a scale outside 1 to 8 (InvalidArgument), a picture at that scale wider or taller than
// kMaxTextPictureSide or of more than kMaxTextPicturePixels pixels (TooLarge). Fails
// when a held character's glyph entries lie outside `mainCode` (a damaged library) and
// when the rasterizer's font is needed for ASCII and cannot be loaded. Line breaks: LF,
// CR, CR LF. A tab is a blank ASCII cell, other control characters take no cell;
// whitespace beyond ASCII is a blank cell (24 dots wide for the ideographic space, else 12).
[[nodiscard]] Result<TextDots> DrawLibraryText(const FontLibrary& library, ByteView mainCode, std::u32string_view text,
                                               const RasterSettings& asciiFont, int scale);

// Each dot as scale x scale pixels, in the printed grey levels or in a palette's colours.
[[nodiscard]] GreyBitmap TextDotsToGrey(const TextDots& dots, int scale);
[[nodiscard]] PictureBitmap TextDotsToBitmap(const TextDots& dots, int scale, const TextPalette& palette);

}  // namespace zelmor
