/*
 * Turns code page 936 text into 24 x 24 glyph dot data by drawing it on a GlyphCanvas.
 * RenderSequence cuts the text at its first zero byte and splits it into byte pairs, or yields the
 * whole GB2312 grid for an empty text. RenderGlyphs then clears, draws and reads back each pair in
 * turn, packing kGlyphBytes per glyph and reporting progress through the callbacks. DrawPreview
 * draws one text on a fully cleared canvas and returns the picture with guide lines and the
 * read-back dots.
 */
#include "font/rasterizer.h"

#include <algorithm>

#include "common/cp936.h"
#include "common/timing_text.h"

namespace zelmor {
namespace {

// The text as the drawing sees it: up to its first zero byte.
ByteView UpToZero(ByteView text) {
    // With no zero byte, find returns end and the whole view is kept.
    const auto zero = std::find(text.begin(), text.end(), std::uint8_t{0});
    return text.first(static_cast<std::size_t>(zero - text.begin()));
}

}  // namespace

Result<std::vector<std::array<std::uint8_t, 2>>> RenderSequence(ByteView text) {
    text = UpToZero(text);
    // The limit applies after truncation, so bytes after a zero never count toward it.
    if (text.size() > kMaxRenderTextBytes) return Fail(ErrorCode::TooLarge, kTextTooLongMessage);
    std::vector<std::array<std::uint8_t, 2>> pairs;
    if (text.empty()) {
        pairs.reserve(kGridGlyphCount);
        // Index 0 gives A1A1 and index 94 gives A2A1. The count 8178 is 87 lead bytes (A1..F7)
        // times 94 trail bytes.
        for (int k = 0; k < kGridGlyphCount; ++k) pairs.push_back(GridCharacter(k));
        return pairs;
    }
    // This is the ceiling of size / 2: five bytes give three pairs, the last being {b4, 0}.
    pairs.reserve((text.size() + 1) / 2);
    for (std::size_t pos = 0; pos < text.size(); pos += 2)
        pairs.push_back({text[pos], pos + 1 < text.size() ? text[pos + 1] : std::uint8_t{0}});
    return pairs;
}

Result<RenderResult> RenderGlyphs(const RasterSettings& settings, ByteView text, const RenderCallbacks& callbacks) {
    const std::int64_t start = TickCountMs();
    text = UpToZero(text);
    auto sequence = RenderSequence(text);
    if (!sequence) return unexpected(sequence.error());
    auto canvas = GlyphCanvas::Open(settings);
    if (!canvas) return unexpected(canvas.error());

    RenderResult result;
    result.drawingFace = canvas->font().family;
    // Sized for every pair up front; glyph k is copied to offset k * kGlyphBytes.
    result.glyphs.resize(sequence->size() * kGlyphBytes);
    // Zero for a grid run, which is why the progress formula switches on text.empty().
    const double length = static_cast<double>(text.size());
    int k = 0;
    for (; k < static_cast<int>(sequence->size()); ++k) {
        const auto& pair = (*sequence)[static_cast<std::size_t>(k)];
        canvas->FillRect(kClearFirst, kClearFirst, kClearLast, kClearLast);
        canvas->DrawText(pair, settings.offsetX, settings.offsetY);
        const Glyph glyph = canvas->ReadGlyph();
        std::copy(glyph.begin(), glyph.end(), result.glyphs.begin() + static_cast<std::ptrdiff_t>(k) * kGlyphBytes);
        // The last glyph breaks out before both callbacks, so glyphDrawn never sees it and its
        // progress value comes only from the final call after the loop.
        if (k + 1 == static_cast<int>(sequence->size())) break;
        if (callbacks.progress) {
            const double pos = 2.0 * (k + 1);
            // For a text, the value is 160 * (k + 1) / length. A 100-byte text gives 40 after 25
            // pairs. For the grid it is k / 100, which reaches 79 at k = 7999; both are capped at
            // kProgressMaximum.
            callbacks.progress(std::min(kProgressMaximum, text.empty() ? k / 100 : static_cast<int>(pos / (length * 0.0125))));
        }
        // Glyph k has already been copied when the run is cancelled here, so it is counted in
        // glyphCount.
        if (callbacks.glyphDrawn && !callbacks.glyphDrawn(*canvas, k)) {
            result.cancelled = true;
            break;
        }
    }
    if (callbacks.progress) callbacks.progress(kProgressMaximum);
    // After a full run, k is the last index, so k + 1 equals the pair count. After a cancel at k
    // it is the k + 1 glyphs drawn. The min keeps an empty sequence at 0.
    result.glyphCount = std::min(k + 1, static_cast<int>(sequence->size()));
    result.milliseconds = TickCountMs() - start;
    result.durationText = DurationText(result.milliseconds);
    return result;
}

std::string DurationText(std::int64_t milliseconds) {
    return "生成字库耗时: " + SecondsText(milliseconds) + "秒";
}

Result<PreviewPicture> DrawPreview(const RasterSettings& settings, ByteView cp936) {
    auto canvas = GlyphCanvas::Open(settings);
    if (!canvas) return unexpected(canvas.error());
    // The whole canvas is cleared here, not only the (6, 6)-(26, 26) square that RenderGlyphs
    // whitens.
    canvas->Clear();
    canvas->DrawText(cp936, settings.offsetX, settings.offsetY);
    PreviewPicture preview;
    preview.picture = canvas->ToBitmap();
    // Four full-width lines, at 6 and at 6 + 25 = 31 on each axis, frame the area the glyph is
    // read from.
    for (int i = 0; i < kCanvasSize; ++i) {
        preview.picture.Set(i, kClearFirst, kGuideLineColour);
        preview.picture.Set(i, kClearFirst + 25, kGuideLineColour);
        preview.picture.Set(kClearFirst, i, kGuideLineColour);
        preview.picture.Set(kClearFirst + 25, i, kGuideLineColour);
    }
    preview.glyph = canvas->ReadGlyph();
    // Dots are stored row-major, row * kGlyphDots + column, as PreviewPicture::Dot reads them.
    for (int r = 0; r < kGlyphDots; ++r)
        for (int c = 0; c < kGlyphDots; ++c)
            preview.dots[static_cast<std::size_t>(r * kGlyphDots + c)] = GlyphDot(preview.glyph, c, r);
    preview.drawingFace = canvas->font().family;
    preview.substituted = canvas->font().substituted;
    return preview;
}

Result<PreviewPicture> DrawPreviewText(const RasterSettings& settings, std::string_view utf8) {
    const std::vector<std::uint8_t> cp936 = Utf8ToCp936(utf8);
    return DrawPreview(settings, cp936);
}

}  // namespace zelmor
