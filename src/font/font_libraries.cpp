/*
 * Opens the FreeType and fontconfig shared libraries by the sonames the build supplies and fills
 * each function table by binding every function its list macro names. Each public loader hands its
 * table builder to LoadTableOnce and returns the reference it gets back.
 */
#include "font/font_libraries.h"

namespace zelmor {
namespace {

// The sonames come from the libraries the build found (CMakeLists.txt).
Status LoadFreeTypeTable(FreeTypeLibrary& l) {
    auto freetype = SharedLibrary::Open(ZELMOR_FREETYPE_SONAME);
    // A library that cannot be opened gives its open error unchanged, and nothing is bound.
    if (!freetype) return unexpected(freetype.error());
#define ZELMOR_BIND_FREETYPE(function) freetype->Bind(#function, l.function);
    // The list macro expands to one Bind call per listed function, each writing into the table
    // slot of the same name; the table's status comes from Bound() only after all of them are
    // made.
    ZELMOR_FREETYPE_FUNCTIONS(ZELMOR_BIND_FREETYPE)
#undef ZELMOR_BIND_FREETYPE
    return freetype->Bound();
}

Status LoadFontconfigTable(FontconfigLibrary& l) {
    auto fontconfig = SharedLibrary::Open(ZELMOR_FONTCONFIG_SONAME);
    if (!fontconfig) return unexpected(fontconfig.error());
#define ZELMOR_BIND_FONTCONFIG(function) fontconfig->Bind(#function, l.function);
    ZELMOR_FONTCONFIG_FUNCTIONS(ZELMOR_BIND_FONTCONFIG)
#undef ZELMOR_BIND_FONTCONFIG
    return fontconfig->Bound();
}

}  // namespace

const Result<const FreeTypeLibrary*>& LoadFreeType() { return LoadTableOnce(LoadFreeTypeTable); }

const Result<const FontconfigLibrary*>& LoadFontconfig() { return LoadTableOnce(LoadFontconfigTable); }

}  // namespace zelmor
