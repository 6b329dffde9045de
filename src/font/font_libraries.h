#pragma once
// fontconfig and FreeType, loaded on first use: only finding a font or drawing a glyph
// loads them. Two tables, so that a font given as a file or as bytes draws with FreeType
// alone (the page has no fontconfig: it draws with the file the user picked).
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include "common/shared_library.h"

#define ZELMOR_FONTCONFIG_FUNCTIONS(F)                                                                 \
    F(FcInit) F(FcPatternCreate) F(FcPatternDestroy) F(FcPatternAddString) F(FcPatternAddInteger)     \
    F(FcPatternAddBool) F(FcPatternGetString) F(FcPatternGetInteger) F(FcPatternGetBool)              \
    F(FcPatternGetMatrix) F(FcWeightFromOpenType) F(FcStrCmpIgnoreCase) F(FcConfigSubstitute)         \
    F(FcDefaultSubstitute) F(FcFontMatch)

#define ZELMOR_FREETYPE_FUNCTIONS(F)                                                                   \
    F(FT_Init_FreeType) F(FT_Done_FreeType) F(FT_New_Face) F(FT_New_Memory_Face) F(FT_Done_Face) F(FT_Set_Pixel_Sizes)      \
    F(FT_Select_Charmap) F(FT_Get_Sfnt_Table) F(FT_MulFix) F(FT_Get_Char_Index) F(FT_Get_Advance)     \
    F(FT_Load_Glyph) F(FT_Outline_EmboldenXY) F(FT_Outline_Transform) F(FT_Render_Glyph)

namespace zelmor {

struct FreeTypeLibrary {
    ZELMOR_FREETYPE_FUNCTIONS(ZELMOR_SLOT)
};

struct FontconfigLibrary {
    ZELMOR_FONTCONFIG_FUNCTIONS(ZELMOR_SLOT)
};

// Each library, or why it cannot be loaded (the message names it).
[[nodiscard]] const Result<const FreeTypeLibrary*>& LoadFreeType();
[[nodiscard]] const Result<const FontconfigLibrary*>& LoadFontconfig();

}  // namespace zelmor
