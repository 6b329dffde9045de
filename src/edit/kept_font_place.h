#pragma once
// The font library's kept place.
//
// The rule: after a font import, the library's place and room that it wrote to are kept as
// long as the locator finds the library in the bytes exactly as that import left it,
// whatever edits, undos or saves came between, so a second import writes where the first
// did (the room a cut import was given, not the shorter one the locator would now see).
// Any edit that changes what the locator finds lets the place go; an opened image has none.
#include <optional>

#include "font/font_library.h"

namespace zelmor {

// The place and room a font import wrote to, and the record the locator found in the bytes
// it left.
struct KeptFontPlace {
    FontLibrary place;
    FontLibrary found;
};

// The library the state holds after a walk in which the locator found `found`: the kept
// place (with the glyph data length found) while it holds, else `found`; `kept` is dropped
// once it no longer holds.
[[nodiscard]] FontLibrary FontAfterWalk(std::optional<KeptFontPlace>& kept, const FontLibrary& found);

// Whether `found` lies at `place`: the same record but for the glyph data length, and the
// glyph capacity when `capacityMayDiffer` (after an allowed cut).
[[nodiscard]] bool SameFontPlace(const FontLibrary& place, const FontLibrary& found, bool capacityMayDiffer);

}  // namespace zelmor
