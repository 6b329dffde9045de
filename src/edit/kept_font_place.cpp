/*
 * Decides after each walk whether a font import's kept place still holds, and compares library
 * records with the fields an import may change set to zero.
 */
#include "edit/kept_font_place.h"

namespace zelmor {

FontLibrary FontAfterWalk(std::optional<KeptFontPlace>& kept, const FontLibrary& found) {
    // Any change in what the locator finds drops the place for good.
    if (!kept || kept->found != found) {
        kept.reset();
        return found;
    }
    FontLibrary font = kept->place;
    font.glyphDataLength = found.glyphDataLength;
    return font;
}

bool SameFontPlace(const FontLibrary& place, const FontLibrary& found, bool capacityMayDiffer) {
    FontLibrary x = place;
    FontLibrary y = found;
    x.glyphDataLength = y.glyphDataLength = 0;
    if (capacityMayDiffer) x.glyphCapacity = y.glyphCapacity = 0;
    return x == y;
}

}  // namespace zelmor
