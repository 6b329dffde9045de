/*
 * Turns raster settings into a loaded FreeType face and draws code page 936 text onto a 36 x 36
 * grey buffer, which is then read back as dots, as a picture or as single pixels. ResolveFont
 * picks the font: in-memory bytes, a named file, or a cached fontconfig match with a substitution
 * table as the fallback. It also loads the libraries. GlyphCanvas::Open then builds a CanvasFont
 * that owns the FreeType library, the face and the kept bytes, sizes the face and sets the cell
 * metrics. DrawText lays out advances first, whitens the cell, then renders each glyph and darkens
 * the greys by its coverage.
 */
#include "font/glyph_canvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include "common/cp936.h"
#include "common/file_io.h"
#include "common/limits.h"
#include "font/font_libraries.h"

namespace zelmor {
namespace {

// Faces the tool knows by their Windows names and the installed faces that stand in for them.
struct FaceSubstitute {
    // Compared case-insensitively through fontconfig with the requested face; only the first entry
    // that compares equal is ever tried.
    const char* requested;
    // The family asked of fontconfig in the requested face's place; the match counts only when
    // this family is among the match's families.
    const char* installed;
};
// Several requested spellings map to one installed family, so the Chinese and Latin names of a
// face resolve alike.
constexpr std::array<FaceSubstitute, 7> kSubstitutes{{
    {"黑体", "WenQuanYi Zen Hei"},
    {"SimHei", "WenQuanYi Zen Hei"},
    {"楷体_GB2312", "AR PL UKai CN"},
    {"KaiTi_GB2312", "AR PL UKai CN"},
    {"楷体", "AR PL UKai CN"},
    {"KaiTi", "AR PL UKai CN"},
    {"STKaiti", "AR PL UKai CN"},
}};

// The loaded FreeType and fontconfig: ResolveFont and ReadFontFileBytes load what they
// need before anything below calls through them (fontconfig only to find a face by name).
const FreeTypeLibrary& FreeType() { return **LoadFreeType(); }
const FontconfigLibrary& Fontconfig() { return **LoadFontconfig(); }

// Outlines only (embedded bitmaps cannot be emboldened), unhinted so the grey levels
// follow the design.
constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING;

// FT_GlyphSlot_Oblique's slant: about 12 degrees.
constexpr FT_Fixed kObliqueShear = 0x0366A;

// Lets patterns from FcPatternCreate and FcFontMatch be destroyed on every return path of the
// lookups below.
struct FcPatternDeleter {
    void operator()(FcPattern* p) const { Fontconfig().FcPatternDestroy(p); }
};
using FcPatternPtr = std::unique_ptr<FcPattern, FcPatternDeleter>;

// Family names compare by fontconfig's case-insensitive rule, so "simhei" equals "SimHei".
[[nodiscard]] bool SameFamily(const char* a, const char* b) {
    return Fontconfig().FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(a), reinterpret_cast<const FcChar8*>(b)) == 0;
}

// fontconfig's best match for a GB2312 text in `family`, or nothing.
FcPatternPtr MatchFamily(const std::string& family, int weight, bool italic) {
    // An allocation failure here gives no match rather than an error.
    FcPatternPtr pattern(Fontconfig().FcPatternCreate());
    if (!pattern) return nullptr;
    Fontconfig().FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // The weight is clamped to 1..1000 and then converted from the OpenType scale (400 regular,
    // 700 bold) to fontconfig's own weight scale.
    Fontconfig().FcPatternAddInteger(pattern.get(), FC_WEIGHT, Fontconfig().FcWeightFromOpenType(std::clamp(weight, 1, 1000)));
    Fontconfig().FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Asking for Simplified Chinese coverage makes even a fallback face draw the GB2312
    // characters.
    Fontconfig().FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
    Fontconfig().FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    // Config substitution has to run before default substitution and matching; if it fails, there
    // is no match.
    if (!Fontconfig().FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern)) return nullptr;
    Fontconfig().FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    FcPatternPtr match(Fontconfig().FcFontMatch(nullptr, pattern.get(), &result));
    // A pattern is returned only when fontconfig reports a full match; anything else yields null.
    if (!match || result != FcResultMatch) return nullptr;
    return match;
}

[[nodiscard]] bool HasFamily(FcPattern* match, const std::string& family) {
    FcChar8* name = nullptr;
    // A face can list several family names, so every index is checked until fontconfig reports
    // none left.
    for (int i = 0; Fontconfig().FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        if (SameFamily(reinterpret_cast<const char*>(name), family.c_str())) return true;
    return false;
}

// Fails only when the match names no file; the face index and the family keep their defaults when
// they are absent.
[[nodiscard]] std::optional<ResolvedFont> FromMatch(FcPattern* match, int weight, bool italic) {
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    if (Fontconfig().FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;
    ResolvedFont font;
    font.file = reinterpret_cast<const char*>(file);
    int index = 0;
    if (Fontconfig().FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) font.faceIndex = index;
    if (Fontconfig().FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch)
        font.family = reinterpret_cast<const char*>(family);
    int matchedWeight = FC_WEIGHT_REGULAR;
    // A missing weight or slant leaves regular and roman, so such a face counts as neither bold
    // nor slanted.
    Fontconfig().FcPatternGetInteger(match, FC_WEIGHT, 0, &matchedWeight);
    int slant = FC_SLANT_ROMAN;
    Fontconfig().FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    // fontconfig's own rules mark a face that has to be emboldened or slanted (and then
    // report it as bold or oblique); without those rules the weight and slant tell.
    FcBool embolden = FcFalse;
    Fontconfig().FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden);
    FcMatrix* matrix = nullptr;
    // A matrix with a non-zero xy term is fontconfig's own slant transform.
    const bool slanted = Fontconfig().FcPatternGetMatrix(match, FC_MATRIX, 0, &matrix) == FcResultMatch && matrix && matrix->xy != 0;
    // Example: weight 700 on a face matched at FC_WEIGHT_REGULAR is emboldened; weight 500 never
    // is, whatever the face.
    font.syntheticBold = weight >= 600 && (embolden || matchedWeight < FC_WEIGHT_DEMIBOLD);
    // Italic is synthesized when the matched face is roman or carries fontconfig's slant matrix;
    // an italic face without a matrix draws as it is.
    font.syntheticItalic = italic && (slanted || slant == FC_SLANT_ROMAN);
    return font;
}

// A function-local static, so the mutex exists before its first use however statics are
// initialized.
std::mutex& FontCacheMutex() {
    static std::mutex mutex;
    return mutex;
}

[[nodiscard]] Result<ResolvedFont> ResolveUncached(const RasterSettings& s) {
    // FcInit runs on every uncached lookup; its failure is reported as NotFound.
    if (!Fontconfig().FcInit()) return Fail(ErrorCode::NotFound, "无法初始化字体配置");
    FcPatternPtr match = MatchFamily(s.fontFace, s.weight, s.italic);
    // First choice: the match, accepted only when it really is the requested family and not a
    // fallback.
    if (match && HasFamily(match.get(), s.fontFace)) {
        if (auto font = FromMatch(match.get(), s.weight, s.italic)) return *font;
    }
    // Second choice: the substitution entry for the requested name.
    for (const FaceSubstitute& sub : kSubstitutes) {
        if (!SameFamily(sub.requested, s.fontFace.c_str())) continue;
        FcPatternPtr stand = MatchFamily(sub.installed, s.weight, s.italic);
        if (stand && HasFamily(stand.get(), sub.installed)) {
            if (auto font = FromMatch(stand.get(), s.weight, s.italic)) {
                font->substituted = true;
                return *font;
            }
        }
        // The loop ends after the first equal entry even when its installed family is missing, so
        // the last-resort branch runs next.
        break;
    }
    // Last resort: whatever fontconfig matched, even another family, flagged as substituted.
    if (match) {
        if (auto font = FromMatch(match.get(), s.weight, s.italic)) {
            font->substituted = true;
            return *font;
        }
    }
    return Fail(ErrorCode::NotFound, "找不到字体 " + s.fontFace);
}

}  // namespace

// Precedence is in-memory bytes, then a file path, then a fontconfig lookup; only the lookup needs
// fontconfig, and only its result is cached.
Result<ResolvedFont> ResolveFont(const RasterSettings& settings) {
    // GlyphCanvas::Open comes here first: the libraries load before any call through them.
    if (settings.fontBytes) {
        // Bytes that are set but empty mean no file has been picked yet; this is reported before
        // FreeType is loaded.
        if (settings.fontBytes->bytes.empty()) return Fail(ErrorCode::NotFound, kNoFontFileText);
        if (const auto& freetype = LoadFreeType(); !freetype) return unexpected(freetype.error());
        ResolvedFont font;
        font.file = settings.fontBytes->name;
        font.bytes = settings.fontBytes;
        return font;  // family and style are filled in when the face is loaded
    }
    if (const auto& freetype = LoadFreeType(); !freetype) return unexpected(freetype.error());
    if (!settings.fontFile.empty()) {
        ResolvedFont font;
        font.file = settings.fontFile;
        return font;  // family and style are filled in when the face is loaded
    }
    if (const auto& fontconfig = LoadFontconfig(); !fontconfig) return unexpected(fontconfig.error());
    // The lock covers both the cache and the uncached fontconfig calls, so a second caller with
    // the same key waits and then finds the cached entry.
    std::lock_guard lock(FontCacheMutex());
    // Keyed by face, weight and italic only, because size and offsets do not change the chosen
    // file; failures are never stored, so a later call retries.
    static std::map<std::tuple<std::string, int, bool>, ResolvedFont> cache;
    const auto key = std::make_tuple(settings.fontFace, settings.weight, settings.italic);
    if (const auto it = cache.find(key); it != cache.end()) return it->second;
    auto font = ResolveUncached(settings);
    if (font) cache.emplace(key, *font);
    return font;
}

// Each canvas has its own FreeType library and face; copying is deleted so the destructor frees
// each exactly once.
struct CanvasFont {
    std::shared_ptr<const FontFileBytes> bytes;  // a memory face's file: freed only after the face
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ResolvedFont resolved;
    // Open replaces this with the clamped pixel size before any metric is computed.
    int pixelSize = 24;
    int ascent = 0;    // cell top to baseline
    int descent = 0;   // baseline to cell bottom
    FT_Pos emboldenStrength = 0;  // 26.6 pixels

    CanvasFont() = default;
    CanvasFont(const CanvasFont&) = delete;
    CanvasFont& operator=(const CanvasFont&) = delete;
    // The face is released before its library, and both before the member bytes the face reads,
    // because members are destroyed after this body.
    ~CanvasFont() {
        if (face) FreeType().FT_Done_Face(face);
        if (library) FreeType().FT_Done_FreeType(library);
    }
};

namespace {

// The cell's ascent: for a face whose typographic ascender and descender span exactly
// one em (the ideographic em box of CJK faces), the em box's top, rounded up, so the
// ideographs stand inside the em square below the cell's top; for other faces the
// ascender that the desktop uses for the text cell.
void SetCellMetrics(CanvasFont& f, CellOrigin origin) {
    const FT_Face face = f.face;
    // Converts font units to pixels; units_per_EM is floored at 1 so a face reporting 0 cannot
    // divide by zero.
    const double scale = static_cast<double>(f.pixelSize) / std::max<int>(1, face->units_per_EM);
    const auto* os2 = static_cast<const TT_OS2*>(FreeType().FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    double ascent = face->ascender;
    double descent = -face->descender;
    // A TT_OS2 version of 0xFFFF marks a face without an OS/2 table, so the Windows metrics are
    // used only when the table is present.
    if (os2 && os2->version != 0xFFFF) {
        ascent = std::max<double>(ascent, os2->usWinAscent);
        descent = std::max<double>(descent, os2->usWinDescent);
    }
    // Example: an ascender of 880 and a usWinAscent of 1050 in a 1000-unit em at 24 pixels: 1050
    // times 0.024 is 25.2, rounded to 25.
    f.ascent = static_cast<int>(std::lround(ascent * scale));
    f.descent = static_cast<int>(std::lround(descent * scale));
    if (origin == CellOrigin::IdeographicEmBox && os2 && os2->version != 0xFFFF && os2->sTypoAscender > 0) {
        const int span = os2->sTypoAscender - os2->sTypoDescender;
        // Accepts a span within one fiftieth of the em: for 1000 units, spans from 980 to 1020
        // pass (|1020 - 1000| * 50 = 1000).
        if (std::abs(span - face->units_per_EM) * 50 <= face->units_per_EM) {
            // The small epsilon keeps a value that is a whole pixel from rounding up a pixel too
            // far; for example, 880 at 0.024 gives 21.12, which rounds up to 22.
            const int emTop = static_cast<int>(std::ceil(os2->sTypoAscender * scale - 1e-6));
            // The cell's total height is kept and only the baseline moves: an ascent of 25 and an
            // emTop of 22 move 3 pixels into the descent.
            f.descent += f.ascent - emTop;
            f.ascent = emTop;
        }
    }
    // The cell is at least one em tall: with pixelSize 24 and an ascent of 22, the descent is at
    // least 2.
    f.descent = std::max(f.descent, f.pixelSize - f.ascent);
}

// The face from the file, or from the bytes the canvas keeps (FreeType reads them as it draws).
FT_Error NewFace(CanvasFont& f, const ResolvedFont& resolved) {
    // With kept bytes, FreeType reads them in place, so f.bytes has to outlive f.face.
    if (!f.bytes) return FreeType().FT_New_Face(f.library, resolved.file.c_str(), resolved.faceIndex, &f.face);
    return FreeType().FT_New_Memory_Face(f.library, f.bytes->bytes.data(), static_cast<FT_Long>(f.bytes->bytes.size()),
                                         resolved.faceIndex, &f.face);
}

}  // namespace

Result<std::shared_ptr<const FontFileBytes>> ReadFontFileBytes(std::string name, std::vector<std::uint8_t> bytes) {
    if (const auto fits = CheckInputSize(name, bytes.size(), kMaxFontFileBytes, kFontFileLimitName); !fits)
        return unexpected(fits.error());
    if (const auto& freetype = LoadFreeType(); !freetype) return unexpected(freetype.error());
    auto file = std::make_shared<FontFileBytes>(FontFileBytes{std::move(name), std::move(bytes)});
    CanvasFont probe;
    probe.bytes = file;
    ResolvedFont resolved;
    // faceIndex stays 0, so only the first face of a collection is checked; the probe's destructor
    // frees the temporary library and face on every return.
    resolved.file = file->name;
    // Only outlines are drawn (kLoadFlags): a face of bitmaps alone would leave every cell white.
    if (file->bytes.empty() || FreeType().FT_Init_FreeType(&probe.library) != 0 || NewFace(probe, resolved) != 0 ||
        !FT_IS_SCALABLE(probe.face))
        return Fail(ErrorCode::InvalidArgument, "无法读取字体文件 " + file->name + ": 不是可用的字体文件 (TTF、OTF 或 TTC)");
    // Handed out as pointer to const, so no holder can change the bytes a later face reads.
    return std::shared_ptr<const FontFileBytes>(std::move(file));
}

// greys_ has no initializer, so Clear whitens the whole buffer before any read.
GlyphCanvas::GlyphCanvas(std::unique_ptr<CanvasFont> font) : font_(std::move(font)) { Clear(); }
GlyphCanvas::GlyphCanvas(GlyphCanvas&&) noexcept = default;
GlyphCanvas& GlyphCanvas::operator=(GlyphCanvas&&) noexcept = default;
GlyphCanvas::~GlyphCanvas() = default;

Result<GlyphCanvas> GlyphCanvas::Open(const RasterSettings& settings) {
    // Resolution comes first because ResolveFont is what loads FreeType before FreeType() is
    // called below.
    auto resolved = ResolveFont(settings);
    if (!resolved) return unexpected(resolved.error());
    auto font = std::make_unique<CanvasFont>();
    font->resolved = *resolved;
    // Example: 18 points give 24 pixels; the clamp keeps any size within 1..144, four canvas
    // widths.
    font->pixelSize = std::clamp(PointsToPixels(settings.pointSize), 1, 4 * kCanvasSize);
    font->bytes = resolved->bytes;
    if (FreeType().FT_Init_FreeType(&font->library) != 0 || NewFace(*font, *resolved) != 0)
        return Fail(ErrorCode::Io, "无法载入字体 " + resolved->file);
    if (FreeType().FT_Set_Pixel_Sizes(font->face, 0, static_cast<FT_UInt>(font->pixelSize)) != 0)
        return Fail(ErrorCode::Unsupported, "字体不能缩放到 " + std::to_string(font->pixelSize) + " 像素");
    // Glyphs are looked up by UTF-16 unit through the Unicode charmap; the result is ignored, so a
    // face without that charmap keeps its default one.
    FreeType().FT_Select_Charmap(font->face, FT_ENCODING_UNICODE);
    // A file or bytes bypass fontconfig, so family and synthetic styles come from the face: a face
    // flagged bold or with a weight class of 600 or more is not emboldened again.
    if (font->bytes || !settings.fontFile.empty()) {
        const FT_Face face = font->face;
        font->resolved.family = face->family_name ? face->family_name : resolved->file;
        const auto* os2 = static_cast<const TT_OS2*>(FreeType().FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        const bool faceBold = (face->style_flags & FT_STYLE_FLAG_BOLD) || (os2 && os2->usWeightClass >= 600);
        font->resolved.syntheticBold = settings.weight >= 600 && !faceBold;
        font->resolved.syntheticItalic = settings.italic && !(face->style_flags & FT_STYLE_FLAG_ITALIC);
    }
    // As FreeType's own emboldening: one 24th of the em, a pixel at 24 pixels.
    font->emboldenStrength = FreeType().FT_MulFix(font->face->units_per_EM, font->face->size->metrics.y_scale) / 24;
    // Metrics come last because they need the face already sized.
    SetCellMetrics(*font, settings.cellOrigin);
    return GlyphCanvas(std::move(font));
}

// Coordinates are clipped to the canvas; an empty or fully outside rectangle runs no loop pass, as
// with a pen of 0 below.
void GlyphCanvas::FillRect(int left, int top, int right, int bottom, std::uint8_t grey) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, kCanvasSize - 1);
    bottom = std::min(bottom, kCanvasSize - 1);
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) greys_[y * kCanvasSize + x] = grey;
}

void GlyphCanvas::DrawText(ByteView cp936, int x, int y) {
    // Text stops at the first zero byte, as a C string would.
    const auto zero = std::find(cp936.begin(), cp936.end(), std::uint8_t{0});
    const std::u16string text = Cp936ToUtf16(cp936.first(static_cast<std::size_t>(zero - cp936.begin())));
    CanvasFont& f = *font_;
    const FT_Face face = f.face;

    struct Placed {
        FT_UInt index;
        int penX;
    };
    std::vector<Placed> placed;
    int pen = 0;
    for (const char16_t unit : text) {
        // Control characters, replacement characters from undecodable bytes and every surrogate
        // half are dropped without moving the pen.
        if (unit < 0x20 || unit == 0xFFFD || (unit >= 0xD800 && unit <= 0xDFFF)) continue;
        const FT_UInt index = FreeType().FT_Get_Char_Index(face, unit);
        FT_Fixed advance = 0;
        // A character the face lacks (index 0), or one whose advance fails, takes no width.
        if (index == 0 || FreeType().FT_Get_Advance(face, index, kLoadFlags, &advance) != 0) continue;
        placed.push_back({index, pen});
        // The advance is 16.16 pixels; adding 0x8000 rounds to the nearest pixel, so 0x18000 (1.5)
        // gives 2.
        pen += static_cast<int>((advance + 0x8000) >> 16);
        // Each emboldened glyph is wider by the strength rounded from 26.6: (64 + 32) >> 6 = 1
        // pixel at 24 pixels.
        if (f.resolved.syntheticBold) pen += static_cast<int>((f.emboldenStrength + 32) >> 6);
    }
    // The text cell, painted white before the strokes.
    FillRect(x, y, x + pen - 1, y + f.ascent + f.descent - 1);

    // The second pass places glyphs at the pens from the first pass; a glyph that fails to load or
    // render is skipped, and its cell stays white.
    for (const Placed& p : placed) {
        if (FreeType().FT_Load_Glyph(face, p.index, kLoadFlags) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            // Synthetic bold widens the strokes by the strength, half on each side, and
            // leaves their height, so the widened ideographs stay inside the em square.
            if (f.resolved.syntheticBold) FreeType().FT_Outline_EmboldenXY(&slot->outline, f.emboldenStrength, 0);
            if (f.resolved.syntheticItalic) {
                // In 16.16, x' = x + shear * y: points above the baseline lean right, those below
                // it lean left.
                FT_Matrix shear{0x10000, kObliqueShear, 0, 0x10000};
                FreeType().FT_Outline_Transform(&slot->outline, &shear);
            }
        }
        if (FreeType().FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) continue;
        const FT_Bitmap& bitmap = slot->bitmap;
        const int left = x + p.penX + slot->bitmap_left;
        // bitmap_top counts upward from the baseline, which lies at the cell top plus the ascent.
        const int top = y + f.ascent - slot->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            const int py = top + static_cast<int>(row);
            if (py < 0 || py >= kCanvasSize) continue;
            // Rows are stepped by pitch, which can exceed the width.
            const std::uint8_t* line = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
            for (unsigned column = 0; column < bitmap.width; ++column) {
                const int px = left + static_cast<int>(column);
                if (px < 0 || px >= kCanvasSize) continue;
                unsigned coverage = 0;
                // Mono bitmaps pack eight pixels to a byte, high bit first; grey bitmaps with
                // fewer than 256 levels are scaled to 0..255.
                if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                    coverage = (line[column / 8] >> (7 - column % 8)) & 1 ? 255 : 0;
                else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
                    coverage = bitmap.num_grays == 256 ? line[column] : line[column] * 255u / std::max(1u, bitmap.num_grays - 1u);
                if (coverage == 0) continue;
                std::uint8_t& pixel = greys_[py * kCanvasSize + px];
                // Coverage multiplies into the grey already there, so overlaps only darken: white
                // 255 under coverage 128 gives (255 * 127 + 127) / 255 = 127.
                pixel = static_cast<std::uint8_t>((pixel * (255 - coverage) + 127) / 255);
            }
        }
    }
}

std::uint32_t GlyphCanvas::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= kCanvasSize || y >= kCanvasSize) return kWhite;
    // The grey is repeated in all three channels: 0x80 becomes 0x808080.
    return greys_[y * kCanvasSize + x] * 0x010101u;
}

Glyph GlyphCanvas::ReadGlyph() const {
    Glyph glyph{};
    // Each row takes kGlyphRowBytes bytes; dot c goes to bit 7 - c % 8 of byte c / 8, so the
    // leftmost dot is the high bit.
    for (int r = 0; r < kGlyphDots; ++r)
        for (int c = 0; c < kGlyphDots; ++c)
            if (IsInkGrey(greys_[(r + kGlyphOrigin) * kCanvasSize + c + kGlyphOrigin]))
                glyph[static_cast<std::size_t>(kGlyphRowBytes * r + c / 8)] |= static_cast<std::uint8_t>(0x80 >> (c % 8));
    return glyph;
}

PictureBitmap GlyphCanvas::ToBitmap() const {
    PictureBitmap picture(kCanvasSize, kCanvasSize, kBlack);
    // Writes every pixel's three bytes in one run starting at Row(0), each byte set to the grey.
    for (int i = 0; i < kCanvasSize * kCanvasSize; ++i) std::fill_n(picture.Row(0) + 3 * i, 3, greys_[i]);
    return picture;
}

// As Open finished it, including the family and synthetic styles read from a file's face.
const ResolvedFont& GlyphCanvas::font() const { return font_->resolved; }

}  // namespace zelmor
