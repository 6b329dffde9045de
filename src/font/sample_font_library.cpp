#include "font/sample_font_library.h"

#include <algorithm>

#include "common/cp936.h"
#include "font/glyph.h"
#include "font/rasterizer.h"

namespace zelmor {
namespace {

constexpr std::uint16_t kDiamond = 0x25C7;
constexpr std::uint16_t kClosingFirst = 0x9F50;
constexpr std::uint16_t kClosingLast = 0x9F99;

// The GB2312 first-level hanzi (B0A1 to D7F9) as code points, with their codes.
std::vector<std::pair<std::uint16_t, std::uint16_t>> FirstLevelHanzi() {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> out;  // (code point, GB2312 code)
    for (int lead = 0xB0; lead <= 0xD7; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            if (lead == 0xD7 && trail > 0xF9) break;
            const std::uint8_t gb[2] = {static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)};
            const std::u16string u = Cp936ToUtf16(gb);
            if (u.size() == 1) out.emplace_back(u[0], static_cast<std::uint16_t>(lead << 8 | trail));
        }
    return out;
}

// Draws one character through the glyph canvas, as the generator and the text import do.
Result<Glyph> DrawGlyph(GlyphCanvas& canvas, const RasterSettings& settings, std::uint16_t code) {
    const std::vector<std::uint8_t> gb = Utf16ToCp936(std::u16string(1, static_cast<char16_t>(code)));
    canvas.FillRect(kClearFirst, kClearFirst, kClearLast, kClearLast);
    canvas.DrawText(gb, settings.offsetX, settings.offsetY);
    const Glyph glyph = canvas.ReadGlyph();
    if (std::all_of(glyph.begin(), glyph.end(), [](std::uint8_t b) { return b == 0; }))
        return Fail(ErrorCode::Unsupported, "字体缺少字符 U+" + std::to_string(code));
    return glyph;
}

// The locator finds the start table by its first non-zero byte, so the first glyph must
// not start in byte 0: move its ink down a row when it does.
void KeepFirstRowClear(Glyph& glyph) {
    if (glyph[0] == 0 && glyph[1] == 0 && glyph[2] == 0) return;
    std::copy_backward(glyph.begin(), glyph.end() - kGlyphRowBytes, glyph.end());
    std::fill_n(glyph.begin(), kGlyphRowBytes, 0);
}

void Put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

}  // namespace

Result<SampleFontLibrary> BuildSampleFontLibrary(const SampleFontOptions& options) {
    RasterSettings settings;
    settings.fontFile = options.fontPath;
    settings.pointSize = options.pixelSize * 72 / 96;
    auto canvas = GlyphCanvas::Open(settings);
    if (!canvas) return Fail(ErrorCode::Io, "无法载入字体 " + options.fontPath);

    const auto gb2312 = FirstLevelHanzi();
    std::vector<std::uint16_t> pool;
    for (const auto& [codePoint, code] : gb2312)
        if (codePoint >= 0x4E00 && codePoint < kClosingFirst) pool.push_back(codePoint);
    std::sort(pool.begin(), pool.end());

    auto diamond = DrawGlyph(*canvas, settings, kDiamond);
    if (!diamond) return std::unexpected(diamond.error());
    KeepFirstRowClear(*diamond);

    // Every candidate drawn once; then the hanzi evenly spread over the pool (U+4E00
    // first), as many as the budget takes.
    pool.push_back(kClosingFirst);
    pool.push_back(kClosingLast);
    std::vector<Glyph> drawn;
    std::vector<std::size_t> trimmedSize;
    for (const std::uint16_t c : pool) {
        auto g = DrawGlyph(*canvas, settings, c);
        if (!g) return std::unexpected(g.error());
        const auto t = TrimGlyphs(*g);
        if (!t) return std::unexpected(t.error());
        drawn.push_back(*g);
        trimmedSize.push_back(t->total);
    }
    const std::size_t hanzi = pool.size() - 2;
    const auto diamondTrimmed = TrimGlyphs(*diamond);
    if (!diamondTrimmed) return std::unexpected(diamondTrimmed.error());
    std::vector<std::size_t> chosen;
    for (std::size_t count = hanzi; count > 0; count = count * 19 / 20) {
        chosen.clear();
        std::size_t total = diamondTrimmed->total + trimmedSize[hanzi] + trimmedSize[hanzi + 1];
        for (std::size_t k = 0; k < count; ++k) {
            chosen.push_back(k * hanzi / count);
            total += trimmedSize[chosen.back()];
        }
        if (total <= static_cast<std::size_t>(options.trimmedBudget)) break;
    }
    chosen.push_back(hanzi);
    chosen.push_back(hanzi + 1);
    std::vector<std::uint16_t> codes;
    std::vector<std::uint8_t> glyphs;
    for (const std::size_t k : chosen) {
        codes.push_back(pool[k]);
        glyphs.insert(glyphs.end(), drawn[k].begin(), drawn[k].end());
    }
    std::vector<std::uint8_t> all(diamond->begin(), diamond->end());
    all.insert(all.end(), glyphs.begin(), glyphs.end());
    auto trimmed = TrimGlyphs(all);
    if (!trimmed) return std::unexpected(trimmed.error());

    SampleFontLibrary sample;
    auto& out = sample.bytes;
    Put16(out, kDiamond);
    sample.codeTableStart = static_cast<std::int64_t>(out.size());
    for (const std::uint16_t c : codes) Put16(out, c);
    out.insert(out.end(), trimmed->starts.begin(), trimmed->starts.end());  // at E + 4
    out.insert(out.end(), 2, 0);
    for (const std::uint16_t end : trimmed->ends) Put16(out, end);
    out.insert(out.end(), 4, 0);
    out.insert(out.end(), trimmed->data.begin(), trimmed->data.end());
    out.insert(out.end(), kMaxTrimmedBytes - trimmed->total, 0xFF);  // room up to what the end entries address
    out.insert(out.end(), 16, 0);

    // GB2312 map: one record per first-level hanzi in ascending code, code then code point.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> byCode;
    for (const auto& [codePoint, code] : gb2312) byCode.emplace_back(code, codePoint);
    std::sort(byCode.begin(), byCode.end());
    for (const auto& [code, codePoint] : byCode) {
        if (code == 0xB0A2) sample.mapTable = static_cast<std::int64_t>(out.size());
        Put16(out, code);
        Put16(out, codePoint);
    }
    out.insert(out.end(), 16, 0);
    sample.codes = codes;
    sample.charCount = static_cast<std::int32_t>(codes.size());
    return sample;
}

}  // namespace zelmor
