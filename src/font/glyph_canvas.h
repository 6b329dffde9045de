#pragma once
// The glyph canvas: a 36 x 36 white picture on which characters are drawn in black with a
// desktop font (FreeType outlines, grey antialiasing, fonts found through fontconfig), and
// whose pixels are read back as dots. The rasterizer, the preview and the generator all
// draw through it, so what the window shows is what the libraries get.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"
#include "common/picture_bitmap.h"
#include "font/glyph.h"

namespace zelmor {

inline constexpr int kCanvasSize = 36;
// The 24 x 24 dots of a glyph are read from canvas pixels x, y = 7 .. 30.
inline constexpr int kGlyphOrigin = 7;

inline constexpr char kDefaultFontFace[] = "黑体";
inline constexpr int kWeightRegular = 400;
inline constexpr int kWeightBold = 700;
inline constexpr int kDefaultPointSize = 18;  // 24 pixels at 96 dots per inch
inline constexpr int kMinPointSize = 12;
inline constexpr int kMaxPointSize = 24;
inline constexpr int kDefaultOffset = 7;
inline constexpr int kMinOffset = 0;
inline constexpr int kMaxOffset = 12;

// Where a text cell's baseline lies below its top. IdeographicEmBox: for a face whose
// typographic ascender and descender span one em (the ideographic em box of CJK faces),
// that box's top rounded up to a whole pixel, so the ideographs of the default settings
// fall inside the 24 x 24 square; other faces keep their ascender. FontAscender: the
// larger of the face's ascender and its Windows ascent, as the desktop's text cell has it.
enum class CellOrigin { IdeographicEmBox, FontAscender };

// A font file held in memory: the bytes of a file the user picked (the page has no fontconfig
// and no installed fonts). FreeType reads the bytes for as long as a face made from them
// lives, so a canvas keeps them alive with it.
struct FontFileBytes {
    std::string name;  // the picked file's name: shown in messages only
    std::vector<std::uint8_t> bytes;
};

inline constexpr char kNoFontFileText[] = "还没有选择字体文件: 网页里没有系统字体, 请先选择一个字体文件 (TTF、OTF 或 TTC)";

// Checks a picked font file against kMaxFontFileBytes, then that FreeType opens its first
// face; the bytes are taken over. Fails (TooLarge) naming the limit, (InvalidArgument)
// when the bytes are no font FreeType can open or a font of bitmaps alone (no outlines).
[[nodiscard]] Result<std::shared_ptr<const FontFileBytes>> ReadFontFileBytes(std::string name,
                                                                             std::vector<std::uint8_t> bytes);

// The font and placement with which characters become glyphs; one set for the window.
struct RasterSettings {
    std::string fontFace = kDefaultFontFace;  // UTF-8 family name
    int weight = kWeightBold;                 // 100 .. 900 (400 regular, 700 bold)
    bool italic = false;
    int pointSize = kDefaultPointSize;        // at 96 dots per inch
    int offsetX = kDefaultOffset;
    int offsetY = kDefaultOffset;
    // A font file to draw with in place of the face's fontconfig match (the bench and the
    // sample image use it to name an exact file); empty means "find the face".
    std::string fontFile;
    // A font file's bytes to draw with, ahead of fontFile and of the face's match. Set but
    // empty: the page before a file is picked, and drawing fails with kNoFontFileText.
    std::shared_ptr<const FontFileBytes> fontBytes;
    CellOrigin cellOrigin = CellOrigin::IdeographicEmBox;

    bool operator==(const RasterSettings&) const = default;
};

// Pixels of the em square for a size in points at 96 dots per inch, rounded as the desktop
// rounds it (18 -> 24, 24 -> 32, 13 -> 17).
[[nodiscard]] constexpr int PointsToPixels(int points) { return (points * 96 + 36) / 72; }

// A pixel colour taken as 0xBBGGRR counts as ink below 0xB7FFFF: a grey of 0xB7 or darker.
inline constexpr std::uint32_t kInkLimit = 0xB7FFFF;
[[nodiscard]] constexpr bool IsInkColour(std::uint32_t bgr) { return bgr < kInkLimit; }
[[nodiscard]] constexpr bool IsInkGrey(std::uint8_t level) { return IsInkColour(level * 0x010101u); }

// The font file that draws for a set of settings, and how it differs from the request.
struct ResolvedFont {
    std::string file;
    std::shared_ptr<const FontFileBytes> bytes;  // drawn from memory when set
    int faceIndex = 0;
    std::string family;           // the face that actually draws
    bool substituted = false;     // the requested face is not installed
    bool syntheticBold = false;   // bold asked for, the face has none: emboldened from the outline
    bool syntheticItalic = false; // italic asked for, the face has none: slanted
};

// Finds the font for the settings: the face itself when installed, else its entry in the
// substitution table, else whatever fontconfig picks for a GB2312 text in that face.
// Fails (NotFound) when no font file can be found at all.
[[nodiscard]] Result<ResolvedFont> ResolveFont(const RasterSettings& settings);

struct CanvasFont;  // the loaded FreeType face, private to the canvas

class GlyphCanvas {
public:
    // Loads the settings' font at the settings' size on a white canvas. Fails when the
    // font cannot be found or loaded.
    [[nodiscard]] static Result<GlyphCanvas> Open(const RasterSettings& settings);

    GlyphCanvas(GlyphCanvas&&) noexcept;
    GlyphCanvas& operator=(GlyphCanvas&&) noexcept;
    ~GlyphCanvas();

    // Fills the rectangle with corners (left, top) and (right, bottom), both included.
    void FillRect(int left, int top, int right, int bottom, std::uint8_t grey = 0xFF);
    void Clear() { FillRect(0, 0, kCanvasSize - 1, kCanvasSize - 1); }

    // Draws a code page 936 string with its text cell's top-left at (x, y); the cell is
    // painted white first. A character the font lacks, or bytes that are no character,
    // leave their cell white.
    void DrawText(ByteView cp936, int x, int y);

    // The colour at (x, y) as 0xBBGGRR (a grey: all three the same); white outside.
    [[nodiscard]] std::uint32_t Pixel(int x, int y) const;
    [[nodiscard]] bool IsInk(int x, int y) const { return IsInkColour(Pixel(x, y)); }
    // All 36 x 36 grey levels, row after row.
    [[nodiscard]] std::span<const std::uint8_t> Greys() const { return greys_; }
    // The glyph read from pixels (c + 7, r + 7).
    [[nodiscard]] Glyph ReadGlyph() const;
    // The canvas as a picture (0xRRGGBB) for the window.
    [[nodiscard]] PictureBitmap ToBitmap() const;

    [[nodiscard]] const ResolvedFont& font() const;

private:
    explicit GlyphCanvas(std::unique_ptr<CanvasFont> font);
    std::unique_ptr<CanvasFont> font_;
    std::uint8_t greys_[kCanvasSize * kCanvasSize];
};

}  // namespace zelmor
