// Fuzz target for a font file the user picks (the page's desktop font): any bytes read as
// the page reads them (the size limit, then FreeType's first face, outlines only), and a
// file that is taken then draws the generator's glyphs and its preview with the style the
// input asks for. Whatever the bytes, a refusal is one of the two the reading names, a
// drawn run holds 72 bytes per glyph, and the preview is the 36 x 36 picture.
//
// Input: one byte of style (bit 0 bold, bit 1 italic, the rest picks the size from 12 to
// 24 points), then the font file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/cp936.h"
#include "font/glyph_canvas.h"
#include "font/rasterizer.h"
#include "fuzz_checks.h"

namespace {

using namespace zelmor;
using fuzz::Expect;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InputReader input(data, size);
    const std::uint8_t style = input.Byte();
    const ByteView file = input.Rest();
    auto picked = ReadFontFileBytes("fuzz.ttf", std::vector<std::uint8_t>(file.begin(), file.end()));
    if (!picked) {
        Expect(picked.error().code == ErrorCode::InvalidArgument || picked.error().code == ErrorCode::TooLarge,
               "a refused font file is too large or no usable font");
        return 0;
    }
    RasterSettings settings;
    settings.weight = style & 1 ? kWeightBold : kWeightRegular;
    settings.italic = (style & 2) != 0;
    settings.pointSize = kMinPointSize + (style >> 2) % (kMaxPointSize - kMinPointSize + 1);
    settings.fontBytes = *picked;
    const std::vector<std::uint8_t> text = Utf8ToCp936("口一海A,g");
    const auto run = RenderGlyphs(settings, text);
    if (run) {
        Expect(run->glyphs.size() == static_cast<std::size_t>(run->glyphCount) * kGlyphBytes, "72 bytes a glyph");
        Expect(static_cast<std::size_t>(run->glyphCount) == (text.size() + 1) / 2, "two bytes a glyph, a last odd byte alone");
        fuzz::Consume(run->drawingFace);
    }
    const auto preview = DrawPreviewText(settings, "口");
    if (preview) {
        Expect(preview->picture.width == kCanvasSize && preview->picture.height == kCanvasSize, "the 36 x 36 preview");
        fuzz::Consume(preview->dots);
    }
    return 0;
}
