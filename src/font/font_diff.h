#pragma once
// The font libraries of two images side by side: both records as the opening finds them
// and how many code-table positions hold another character.
#include <cstdint>
#include <string>

#include "common/bytes.h"
#include "font/font_library.h"
#include "image/module_table.h"

namespace zelmor {

struct FontDiff {
    FontLibrary a, b;  // `charCount` 0 where no library is located
    // Code-table positions whose character differs, plus the difference in count.
    std::int64_t charactersChanged = 0;
    [[nodiscard]] bool Same() const { return a == b && charactersChanged == 0; }
};

[[nodiscard]] FontDiff CompareFontLibraries(ByteView a, const ModuleTable& tableA, ByteView b, const ModuleTable& tableB);

}  // namespace zelmor
