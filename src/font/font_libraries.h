#pragma once
// fontconfig and FreeType, loaded on first use: only finding a font or drawing a glyph
// loads them.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include "common/shared_library.h"

namespace zelmor {

struct FontLibraries {
    // fontconfig
    ZELMOR_SLOT(FcInit);
    ZELMOR_SLOT(FcPatternCreate);
    ZELMOR_SLOT(FcPatternDestroy);
    ZELMOR_SLOT(FcPatternAddString);
    ZELMOR_SLOT(FcPatternAddInteger);
    ZELMOR_SLOT(FcPatternAddBool);
    ZELMOR_SLOT(FcPatternGetString);
    ZELMOR_SLOT(FcPatternGetInteger);
    ZELMOR_SLOT(FcPatternGetBool);
    ZELMOR_SLOT(FcPatternGetMatrix);
    ZELMOR_SLOT(FcWeightFromOpenType);
    ZELMOR_SLOT(FcStrCmpIgnoreCase);
    ZELMOR_SLOT(FcConfigSubstitute);
    ZELMOR_SLOT(FcDefaultSubstitute);
    ZELMOR_SLOT(FcFontMatch);
    // FreeType
    ZELMOR_SLOT(FT_Init_FreeType);
    ZELMOR_SLOT(FT_Done_FreeType);
    ZELMOR_SLOT(FT_New_Face);
    ZELMOR_SLOT(FT_Done_Face);
    ZELMOR_SLOT(FT_Set_Pixel_Sizes);
    ZELMOR_SLOT(FT_Select_Charmap);
    ZELMOR_SLOT(FT_Get_Sfnt_Table);
    ZELMOR_SLOT(FT_MulFix);
    ZELMOR_SLOT(FT_Get_Char_Index);
    ZELMOR_SLOT(FT_Get_Advance);
    ZELMOR_SLOT(FT_Load_Glyph);
    ZELMOR_SLOT(FT_Outline_EmboldenXY);
    ZELMOR_SLOT(FT_Outline_Transform);
    ZELMOR_SLOT(FT_Render_Glyph);
};

// Both libraries, or why one cannot be loaded (the message names it).
[[nodiscard]] const Result<const FontLibraries*>& LoadFontLibraries();

}  // namespace zelmor
