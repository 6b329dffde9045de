#pragma once
// Two images compared as a whole: module by module with the settings bytes and the bytes
// outside the modules (image/image_diff.h), the font libraries (font/font_diff.h) and the
// boot pictures (picture/picture_diff.h). One value, one rule for "the same", for every
// front end; each front end words it in its own language.
#include "common/bytes.h"
#include "font/font_diff.h"
#include "image/image_diff.h"
#include "image/module_table.h"
#include "picture/picture_diff.h"

namespace zelmor {

struct ImageComparison {
    ImageDiff modules;  // the modules, the settings bytes and the bytes outside the modules
    FontDiff font;
    PictureDiff picture;
    // Nothing differs: no module (CRCs included), settings, outside byte, font library or picture.
    [[nodiscard]] bool Same() const { return modules.Same() && font.Same() && picture.same; }
};

// Compares two walked images (see CompareImages for the bounds on memory and reads).
[[nodiscard]] ImageComparison CompareWholeImages(ByteView a, const ModuleTable& tableA, ByteView b,
                                                 const ModuleTable& tableB);

}  // namespace zelmor
