#include "font/font_libraries.h"

namespace zelmor {
namespace {

// The sonames come from the libraries the build found (CMakeLists.txt).
Status Load(FontLibraries& l) {
    auto freetype = SharedLibrary::Open(ZELMOR_FREETYPE_SONAME);
    if (!freetype) return std::unexpected(freetype.error());
    auto fontconfig = SharedLibrary::Open(ZELMOR_FONTCONFIG_SONAME);
    if (!fontconfig) return std::unexpected(fontconfig.error());
    ZELMOR_BIND(*fontconfig, l, FcInit);
    ZELMOR_BIND(*fontconfig, l, FcPatternCreate);
    ZELMOR_BIND(*fontconfig, l, FcPatternDestroy);
    ZELMOR_BIND(*fontconfig, l, FcPatternAddString);
    ZELMOR_BIND(*fontconfig, l, FcPatternAddInteger);
    ZELMOR_BIND(*fontconfig, l, FcPatternAddBool);
    ZELMOR_BIND(*fontconfig, l, FcPatternGetString);
    ZELMOR_BIND(*fontconfig, l, FcPatternGetInteger);
    ZELMOR_BIND(*fontconfig, l, FcPatternGetBool);
    ZELMOR_BIND(*fontconfig, l, FcPatternGetMatrix);
    ZELMOR_BIND(*fontconfig, l, FcWeightFromOpenType);
    ZELMOR_BIND(*fontconfig, l, FcStrCmpIgnoreCase);
    ZELMOR_BIND(*fontconfig, l, FcConfigSubstitute);
    ZELMOR_BIND(*fontconfig, l, FcDefaultSubstitute);
    ZELMOR_BIND(*fontconfig, l, FcFontMatch);
    ZELMOR_BIND(*freetype, l, FT_Init_FreeType);
    ZELMOR_BIND(*freetype, l, FT_Done_FreeType);
    ZELMOR_BIND(*freetype, l, FT_New_Face);
    ZELMOR_BIND(*freetype, l, FT_Done_Face);
    ZELMOR_BIND(*freetype, l, FT_Set_Pixel_Sizes);
    ZELMOR_BIND(*freetype, l, FT_Select_Charmap);
    ZELMOR_BIND(*freetype, l, FT_Get_Sfnt_Table);
    ZELMOR_BIND(*freetype, l, FT_MulFix);
    ZELMOR_BIND(*freetype, l, FT_Get_Char_Index);
    ZELMOR_BIND(*freetype, l, FT_Get_Advance);
    ZELMOR_BIND(*freetype, l, FT_Load_Glyph);
    ZELMOR_BIND(*freetype, l, FT_Outline_EmboldenXY);
    ZELMOR_BIND(*freetype, l, FT_Outline_Transform);
    ZELMOR_BIND(*freetype, l, FT_Render_Glyph);
    if (auto s = fontconfig->Bound(); !s) return s;
    return freetype->Bound();
}

}  // namespace

const Result<const FontLibraries*>& LoadFontLibraries() { return LoadTableOnce(Load); }

}  // namespace zelmor
