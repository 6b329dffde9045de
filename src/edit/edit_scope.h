#pragma once
// What a checked edit may change, and the check of an edited copy against it.
//
// The rule: an edit of one module (a module or segment import, a font import, the settings, the texts)
// changes bytes inside that module's room only, moves no module, changes no other module's
// bytes, and leaves the module's length inside its room, or its CRC would cover the next
// module. A picture import may move modules 1 to p + 1 (p the picture module) and change
// bytes from the image's start (the boot loader's next offset) to the end of the room of
// the module behind the picture, but keeps every other module's bytes.
#include <functional>
#include <string>

#include "common/bytes.h"
#include "common/error.h"
#include "font/font_library.h"
#include "image/module_table.h"

namespace zelmor {

enum class EditKind { ModuleImport, SegmentImport, FontImport, PictureImport, Settings, Texts };

// A check of the edited copy against its walk and the font library located in it; runs
// before the checks of the scope.
using WalkCheck = std::function<Status(ByteView bytes, const ModuleTable& walked, const FontLibrary& found)>;

// What an edit may change. `module` is the module it edits (-1 for none); `imported`
// (ModuleImport) is checked to be held by the module.
struct EditScope {
    EditKind kind = EditKind::ModuleImport;
    int module = -1;
    ByteView imported;
    WalkCheck check = {};
};

// Refuses a scope whose module `table` does not list (a picture import: an image without a
// picture module), before anything indexes the table with it.
[[nodiscard]] Status CheckScopeModule(const EditScope& scope, const ModuleTable& table);

// Refuses, naming what was changed, an edited copy `after` (walked as `afterTable`) that
// changed more of `before` than `scope` allows.
[[nodiscard]] Status CheckEditScope(const EditScope& scope, ByteView before, const ModuleTable& beforeTable, ByteView after,
                                    const ModuleTable& afterTable);


}  // namespace zelmor
