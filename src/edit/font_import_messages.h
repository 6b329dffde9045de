#pragma once
// What the user is told when a font import is refused because the locator would no longer
// find the library where it was.
//
// The rule: the message names the first cause the bytes show, in this order: the map's
// first record is no longer the anchor the search starts from; a closing pair stands
// earlier in the code table, or the last two characters are not one; a glyph whose first
// row makes the library look like the standard layout; else the table that moved.
#include <string>

#include "common/bytes.h"
#include "font/font_library.h"

namespace zelmor {

// `before` is the library the import wrote to, `after` what the locator found in the
// main code data `mainCodeAfter` the import left.
[[nodiscard]] std::string FontRecordProblem(const FontLibrary& before, const FontLibrary& after, ByteView mainCodeAfter);

}  // namespace zelmor
