/*
 * Draws a string of code points as the receiver would show it, as a grid of dots, then scales that
 * grid into grey or coloured pixels. MeasureTextPicture uses ForEachRow and the cell widths to
 * size the grid. DrawLibraryText checks the scale and size, reads the held characters once, and
 * fills each cell in one of three ways: from the library glyph, from an ASCII glyph that
 * AsciiGlyphs draws once per character, or with a frame for a missing character. TextDotsToGrey
 * and TextDotsToBitmap then expand each dot to scale x scale pixels.
 */
#include "font/text_picture.h"

#include <algorithm>
#include <array>
#include <optional>

#include "font/glyph.h"
#include "font/library_text.h"

namespace zelmor {
namespace {

constexpr char32_t kTab = U'\t';
constexpr char32_t kIdeographicSpace = 0x3000;

// The width in dots of a character's cell (0: it takes none).
int CellWidth(char32_t c) {
    // A tab and printable ASCII take 12 dots; every other code point below 0x80 (other control
    // characters, DEL) takes none.
    if (c == kTab || (c >= 0x20 && c < 0x7F)) return kAsciiCellWidth;
    if (c < 0x80) return 0;
    // The ideographic space gets a full 24-dot cell; other whitespace beyond ASCII gets 12.
    if (IsNonAsciiWhitespace(c)) return c == kIdeographicSpace ? kWideCellWidth : kAsciiCellWidth;
    return kWideCellWidth;
}

// Calls row(begin, end) for each row of the text, a final line break starting none.
template <class RowFunction>
void ForEachRow(std::u32string_view text, RowFunction row) {
    std::size_t begin = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != U'\n' && text[i] != U'\r') continue;
        row(begin, i);
        // CR LF counts as one break, because skipping the LF keeps it from ending an empty row:
        // "ab\r\ncd" gives rows [0,2) and [4,6).
        if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
        begin = i + 1;
    }
    // A text ending in a break leaves begin equal to size, so "ab\n" gives one row, and an empty
    // text gives none.
    if (begin < text.size()) row(begin, text.size());
}

// The ASCII characters drawn with the rasterizer's font: the left 12 columns of the glyph
// the canvas gives for the character alone, each drawn once.
class AsciiGlyphs {
public:
    explicit AsciiGlyphs(const RasterSettings& settings) : settings_(settings) {}

    Result<const Glyph*> Get(char32_t c) {
        // Only 0x21..0x7E are asked for, so the index stays inside the 128 slots.
        auto& slot = glyphs_[static_cast<std::size_t>(c)];
        if (slot) return &*slot;
        // The canvas is opened on the first ASCII character only, so a text without ASCII never
        // loads the rasterizer's font; after a failed open canvas_ stays empty and the next call
        // tries again.
        if (!canvas_) {
            auto canvas = GlyphCanvas::Open(settings_);
            if (!canvas) return unexpected(canvas.error());
            canvas_.emplace(std::move(*canvas));
        }
        // Clearing first keeps the previous character's ink out of this glyph.
        canvas_->Clear();
        const std::uint8_t byte = static_cast<std::uint8_t>(c);
        canvas_->DrawText(ByteView(&byte, 1), settings_.offsetX, settings_.offsetY);
        slot = canvas_->ReadGlyph();
        return &*slot;
    }

private:
    RasterSettings settings_;
    std::optional<GlyphCanvas> canvas_;
    std::array<std::optional<Glyph>, 128> glyphs_;
};

}  // namespace

TextPictureSize MeasureTextPicture(std::u32string_view text) {
    TextPictureSize size;
    ForEachRow(text, [&](std::size_t begin, std::size_t end) {
        std::int64_t width = 0;
        // The worked case: "CCTV-1 综合" has seven 12-dot cells (the space included) and two 24-dot
        // cells, so it is 132 dots wide and 24 tall.
        for (std::size_t i = begin; i < end; ++i) width += CellWidth(text[i]);
        size.width = std::max(size.width, width);
        size.height += kTextCellHeight;
    });
    return size;
}

Result<TextDots> DrawLibraryText(const FontLibrary& library, ByteView mainCode, std::u32string_view text,
                                 const RasterSettings& asciiFont, int scale) {
    if (scale < kMinTextScale || scale > kMaxTextScale)
        return Fail(ErrorCode::InvalidArgument, "放大倍数须在 1 到 8 之间");
    const TextPictureSize size = MeasureTextPicture(text);
    if (size.width == 0 || size.height == 0) return Fail(ErrorCode::InvalidArgument, "文本中没有可画的字");
    // Guarded before it is multiplied: each side alone is checked first.
    if (size.width > kMaxTextPictureSide / scale || size.height > kMaxTextPictureSide / scale ||
        size.width * scale > kMaxTextPicturePixels / (size.height * scale))
        return Fail(ErrorCode::TooLarge, "文字图片太大: " + std::to_string(size.width * scale) + " x " +
                                             std::to_string(size.height * scale) + " 像素 (每边最多 " +
                                             std::to_string(kMaxTextPictureSide) + ", 共最多 " +
                                             std::to_string(kMaxTextPicturePixels) + " 像素)");
    // IndexOf on this gives a code point's glyph index in the library, or a negative value when it
    // is not held.
    auto held = HeldCharacters::Read(library, mainCode);
    if (!held) return unexpected(held.error());

    TextDots out;
    out.width = static_cast<int>(size.width);
    out.height = static_cast<int>(size.height);
    // Every dot starts as background, so blanks, zero-width characters and unlooked-up cells need
    // no drawing.
    out.dots.assign(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height), TextDot::Background);
    const auto set = [&](std::int64_t x, std::int64_t y, TextDot dot) {
        out.dots[static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) + static_cast<std::size_t>(x)] = dot;
    };
    AsciiGlyphs ascii(asciiFont);
    // One flag per Unicode code point, so each missing character is appended to out.missing only
    // once.
    std::vector<bool> listed(0x110000, false);
    std::int64_t top = 0;
    Status drawn;
    // ForEachRow cannot be stopped, so `drawn` carries the first failure out; the later rows still
    // run but skip their characters.
    ForEachRow(text, [&](std::size_t begin, std::size_t end) {
        std::int64_t left = 0;
        for (std::size_t i = begin; i < end && drawn; ++i) {
            const char32_t c = text[i];
            const int width = CellWidth(c);
            // The space is excluded, so it only advances by its 12 dots; wide characters for which
            // IsLookedUp is false also stay blank.
            if (c > 0x20 && c < 0x7F) {
                const auto glyph = ascii.Get(c);
                if (!glyph) {
                    drawn = unexpected(glyph.error());
                    break;
                }
                // Only the left 12 columns are copied, so the ASCII glyph fits its half-width
                // cell.
                for (int r = 0; r < kGlyphDots; ++r)
                    for (int x = 0; x < kAsciiCellWidth; ++x)
                        if (GlyphDot(**glyph, x, r)) set(left + x, top + r, TextDot::AsciiInk);
            } else if (width == kWideCellWidth && IsLookedUp(c)) {
                const std::int32_t k = held->IndexOf(c);
                if (k < 0) {
                    // Marks the cell's four edges, leaving its inside background.
                    for (int d = 0; d < kGlyphDots; ++d) {
                        set(left + d, top, TextDot::MissingFrame);
                        set(left + d, top + kGlyphDots - 1, TextDot::MissingFrame);
                        set(left, top + d, TextDot::MissingFrame);
                        set(left + kGlyphDots - 1, top + d, TextDot::MissingFrame);
                    }
                    if (c < listed.size() && !listed[c]) {
                        listed[c] = true;
                        out.missing += c;
                    }
                } else {
                    const auto glyph = LibraryGlyph(library, mainCode, k);
                    if (!glyph) {
                        drawn = unexpected(glyph.error());
                        break;
                    }
                    for (int r = 0; r < kGlyphDots; ++r)
                        for (int x = 0; x < kGlyphDots; ++x)
                            if (GlyphDot(*glyph, x, r)) set(left + x, top + r, TextDot::Ink);
                }
            }
            // Advances by the cell width whichever branch ran, so blanks still take their place.
            left += width;
        }
        top += kTextCellHeight;
    });
    if (!drawn) return unexpected(drawn.error());
    return out;
}

namespace {

template <class Pixel, class Colour>
void ScaleDots(const TextDots& dots, int scale, std::vector<Pixel>& pixels, Colour colour) {
    // The row width in pixels, e.g. 3 dots at scale 2 give 6 pixels.
    const std::size_t width = static_cast<std::size_t>(dots.width) * static_cast<std::size_t>(scale);
    pixels.resize(width * static_cast<std::size_t>(dots.height) * static_cast<std::size_t>(scale));
    for (int y = 0; y < dots.height; ++y) {
        Pixel* row = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(scale) * width;
        for (int x = 0; x < dots.width; ++x)
            std::fill_n(row + static_cast<std::size_t>(x) * static_cast<std::size_t>(scale), scale, colour(dots.At(x, y)));
        // Each dot row is filled once, then copied into the remaining scale - 1 pixel rows below
        // it.
        for (int copy = 1; copy < scale; ++copy) std::copy_n(row, width, row + static_cast<std::size_t>(copy) * width);
    }
}

}  // namespace

GreyBitmap TextDotsToGrey(const TextDots& dots, int scale) {
    GreyBitmap out;
    out.width = dots.width * scale;
    out.height = dots.height * scale;
    ScaleDots(dots, scale, out.levels, [](TextDot dot) {
        switch (dot) {
            case TextDot::Ink: return kTextInkLevel;
            case TextDot::AsciiInk: return kTextAsciiLevel;
            case TextDot::MissingFrame: return kTextMissingLevel;
            case TextDot::Background: break;
        }
        // Background falls out of the switch to this level.
        return kTextBackgroundLevel;
    });
    return out;
}

PictureBitmap TextDotsToBitmap(const TextDots& dots, int scale, const TextPalette& palette) {
    // The bitmap starts in the background colour, so background dots need no Set.
    PictureBitmap out(dots.width * scale, dots.height * scale, palette.background);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            // Each pixel reads its dot by integer division, e.g. at scale 3 pixel x 7 reads dot 2.
            switch (dots.At(x / scale, y / scale)) {
                case TextDot::Ink: out.Set(x, y, palette.ink); break;
                case TextDot::AsciiInk: out.Set(x, y, palette.asciiInk); break;
                case TextDot::MissingFrame: out.Set(x, y, palette.missingFrame); break;
                case TextDot::Background: break;
            }
        }
    return out;
}

}  // namespace zelmor
