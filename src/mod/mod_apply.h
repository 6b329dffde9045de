#pragma once
// Applying a mod to an image, all or nothing, through the checked edits.
#include <string>
#include <vector>

#include "edit/image_state.h"
#include "mod/mod_file.h"

namespace zelmor {

inline constexpr char kAlreadyAppliedText[] = "already applied";

struct ModApplyOptions {
    std::vector<std::string> only;  // entry labels (ModEntry::Label) to apply alone; empty: all
    bool refit = false;             // a picture longer than the room is decoded and fitted again
    bool exact = false;             // hunks only where the module holds the base data (no search by context)
};

struct ModEntryOutcome {
    std::string label;
    bool alreadyApplied = false;
    std::string text;  // what was done, or kAlreadyAppliedText
    // A module entry with hunks: where each went, and the image offset of the module's
    // data in the result (-1 for a packed module, whose data is not in the image as it is).
    std::vector<HunkPlace> hunks;
    std::int64_t dataImageOffset = -1;
};

struct ModApplyReport {
    std::vector<ModEntryOutcome> applied;  // per entry taken, in order (when nothing was refused)
    std::vector<std::string> refusals;     // every refusal, each naming its entry
    [[nodiscard]] bool Refused() const { return !refusals.empty(); }
};

// Applies the mod's entries (or those `options.only` names) in manifest order, each
// through its checked edit, on a copy of the image:
// - a module entry with hunks: the module of that name and occurrence holding the base
//   data (its length, and SHA-256 with the ranges other entries carry in the target left
//   out) takes every hunk at its offset; one holding the new data needs nothing; any other
//   has each hunk found by its context (LocateHunks) unless `exact`, which refuses it; the
//   new data goes in through ImportModuleChecked. Every refused hunk is one refusal;
// - a module entry with whole data: the module of that name and occurrence must hold the base data
//   (SHA-256 of its unpacked data) and is given the new data with its length
//   (ImportModuleChecked, ShorterData::SetsLength); one
//   holding the new data already needs nothing; else refused naming the module and the
//   first 8 hex digits of both hashes;
// - a picture entry: the stream as it is (ImportPictureStreamChecked); one longer than the
//   room is refused naming both sizes, or with `refit` decoded and fitted into the room;
// - a settings entry: the two bytes (StoreSettingsChecked);
// - a font entry: the characters and glyphs into the target's library (ImportFontGlyphsChecked);
//   one holding all n characters of the base library's count applies only to a library of
//   that count.
// Every entry is tried, so every refusal is listed. Only when none is refused do the copy
// and its state replace `image` and `state`; otherwise both are left as they were.
[[nodiscard]] ModApplyReport ApplyMod(std::vector<std::uint8_t>& image, ImageState& state, const Mod& mod,
                                      const ModApplyOptions& options = {});

}  // namespace zelmor
