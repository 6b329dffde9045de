#pragma once
// Making a mod from two images: what MODDED changes relative to BASE, by meaning, from the
// comparison `zelmor diff` makes.
#include <string>

#include "common/bytes.h"
#include "common/error.h"
#include "image/module_table.h"
#include "mod/mod_file.h"

namespace zelmor {

inline constexpr char kNothingToRecordMessage[] = "nothing to record";

struct ModCreateOptions {
    std::string title;
    std::string note;
};

// The mod of (base, modded), payloads included:
// - a picture entry when the boot picture's stream (as stored) differs;
// - a settings entry when the mode or the dwell byte differs;
// - a font entry when the font library's bytes differ: the first n characters of MODDED's
//   library with their glyphs, n one past the last character whose code point, start byte
//   or end entry (standard layout: code point or glyph) differs from BASE's;
// - a module entry for every other module whose (unpacked) data differs, matched by name
//   and occurrence as the comparison matches them; the main code counts only its bytes
//   outside the font library, the settings module only those besides the two settings.
//   The entry carries the module's length with its data.
// notCarried lists what the mod does not give back: the mod is applied to BASE, the CRCs
// fixed, and what still differs from MODDED is said (header fields, moves, bytes outside
// the modules, the boot loader, modules in one image only, library bytes behind the font
// entry's characters). It is empty exactly when applying the mod to BASE gives MODDED.
// Refused: a damaged MODDED (as the save refuses it), and nothing to carry
// (kNothingToRecordMessage, followed by what was not carried).
[[nodiscard]] Result<Mod> CreateMod(ByteView base, const ModuleTable& baseTable, ByteView modded,
                                    const ModuleTable& moddedTable, const ModCreateOptions& options);

// The k-th module (from 1) whose name reads `name`; -1 when there is none.
[[nodiscard]] int FindModuleByName(const ModuleTable& table, const std::string& name, int occurrence);
// Which module of that name module i is (from 1).
[[nodiscard]] int ModuleOccurrence(const ModuleTable& table, int i);

}  // namespace zelmor
