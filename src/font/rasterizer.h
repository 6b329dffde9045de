#pragma once
// Characters to glyphs: RenderGlyphs draws a GB2312 text (or the whole GB2312 grid) on the
// glyph canvas and reads 24 x 24 dots back; DrawPreview draws one character into the
// generator page's 36 x 36 preview and its dot grid.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"
#include "common/limits.h"
#include "common/picture_bitmap.h"
#include "font/glyph_canvas.h"

namespace zelmor {

inline constexpr char kTextTooLongMessage[] = "文本太长,请重设文本!";
// The GB2312 grid: A1A1 to F7FE, second byte fastest.
inline constexpr int kGridFirstByte = 0xA1;
inline constexpr int kGridLastLead = 0xF7;
inline constexpr int kGridLastTrail = 0xFE;
inline constexpr int kGridCellsPerRow = 94;
inline constexpr int kGridGlyphCount = 8178;
inline constexpr int kProgressMaximum = 80;
// The white square cleared before each character: corners (6, 6) and (26, 26).
inline constexpr int kClearFirst = 6;
inline constexpr int kClearLast = 26;

// The two bytes drawn for glyph `index` of the full grid: lead A1 + index div 94, trail
// A1 + index mod 94.
[[nodiscard]] constexpr std::array<std::uint8_t, 2> GridCharacter(int index) {
    return {static_cast<std::uint8_t>(kGridFirstByte + index / kGridCellsPerRow),
            static_cast<std::uint8_t>(kGridFirstByte + index % kGridCellsPerRow)};
}

// The byte pairs a run draws, in order: the grid for an empty text, else two bytes at a
// time (a final odd byte alone, followed by a zero). Refused above 10000 bytes.
[[nodiscard]] Result<std::vector<std::array<std::uint8_t, 2>>> RenderSequence(ByteView text);

struct RenderCallbacks {
    // The progress bar's value after each character (0 to 80), and 80 at the end.
    std::function<void(int value)> progress;
    // After each character when set (the live picture): the canvas as it is; the window
    // shows it and handles pending events. Returning false stops the run, which then
    // reports `cancelled` and leaves its glyphs unused.
    std::function<bool(const GlyphCanvas& canvas, int index)> glyphDrawn;
};

struct RenderResult {
    std::vector<std::uint8_t> glyphs;  // glyphCount x 72 bytes
    int glyphCount = 0;                // what the count box (Edit6) shows
    std::int64_t milliseconds = 0;
    std::string durationText;          // for Label7: "生成字库耗时: " + seconds + "秒"
    std::string drawingFace;           // the face that actually drew
    bool cancelled = false;
};

// Draws the text (code page 936 bytes, up to a zero byte) or, when it is empty, the
// 8178 codes of the GB2312 grid, with the settings' font: for each character the square
// (6, 6)-(26, 26) is whitened, the character drawn at (offsetX, offsetY) and the dots
// read from (c + 7, r + 7). Fails with kTextTooLongMessage (TooLarge) above 10000 bytes,
// before anything is drawn, and when the font cannot be loaded.
[[nodiscard]] Result<RenderResult> RenderGlyphs(const RasterSettings& settings, ByteView text,
                                                const RenderCallbacks& callbacks = {});

// "生成字库耗时: " + milliseconds x 0.001 in general form (up to 15 significant digits:
// 0 -> "0", 16 -> "0.016", 1500 -> "1.5") + "秒".
[[nodiscard]] std::string DurationText(std::int64_t milliseconds);

inline constexpr std::uint32_t kGuideLineColour = 0xFF0000;  // red, as 0xRRGGBB

struct PreviewPicture {
    PictureBitmap picture;                    // 36 x 36, 0xRRGGBB, with the four red guide lines
    std::array<bool, kGlyphDots * kGlyphDots> dots{};  // [row * 24 + column]: ink
    Glyph glyph{};
    std::string drawingFace;
    bool substituted = false;

    [[nodiscard]] bool Dot(int column, int row) const { return dots[static_cast<std::size_t>(row * kGlyphDots + column)]; }
};

// The preview of a code page 936 text (the character box's): the whole picture whitened,
// the text drawn at (offsetX, offsetY), red lines at y 6 and 31 and x 6 and 31, and the
// dots read from (c + 7, r + 7).
[[nodiscard]] Result<PreviewPicture> DrawPreview(const RasterSettings& settings, ByteView cp936);
// The same for the box's text as UTF-8.
[[nodiscard]] Result<PreviewPicture> DrawPreviewText(const RasterSettings& settings, std::string_view utf8);

}  // namespace zelmor
