#pragma once
// A module entry's changes as hunks: the changed bytes of a module whose length stays, each
// run with the unchanged bytes around it as context, so the change can be found again in
// another version of the module where bytes before it were inserted or removed.
//
// Ranges that other entries carry (the font library in the main code, the two settings
// bytes) are never part of a hunk nor of its context, and are left out of the hashes that
// judge whether a target holds the base data.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"
#include "font/font_library.h"
#include "image/module_table.h"

namespace zelmor {

// Changes less than this many bytes apart are one hunk.
inline constexpr std::int64_t kHunkMergeDistance = 32;
// Context on each side to start with, and the step it grows by until the old bytes with
// their context occur once in the base data (at most kMaxModHunkContextBytes a side).
inline constexpr std::int64_t kHunkFirstContextBytes = 16;
inline constexpr std::int64_t kHunkContextStep = 16;

struct ModHunk {
    std::int64_t offset = 0;  // module-data offset of the first old byte in the base data
    std::vector<std::uint8_t> before, oldBytes, newBytes, after;
    bool exactOnly = false;  // the context is not unique in the base data: applied only there
};

// Byte ranges [first, second) of a module's data, sorted and not overlapping.
using ByteRanges = std::vector<std::pair<std::int64_t, std::int64_t>>;

// `ranges` given as (offset, length) pairs, clipped to [0, dataLength), sorted and merged.
[[nodiscard]] ByteRanges NormalizedRanges(const std::vector<std::pair<std::int64_t, std::int64_t>>& offsetAndLength,
                                          std::int64_t dataLength);
// The ranges of module `i`'s data (of `dataLength` bytes) that other entries carry in this
// image: the settings bytes when it holds them; the font library (FontLibraryRanges of
// `font`) when it is the plain main code.
[[nodiscard]] ByteRanges CarriedRanges(const ModuleTable& table, const FontLibrary& font, int i, std::int64_t dataLength);
[[nodiscard]] ByteRanges JoinRanges(const ByteRanges& a, const ByteRanges& b);

// SHA-256 (lower-case hex) of `data` with `ranges` left out.
[[nodiscard]] Result<std::string> Sha256Without(ByteView data, const ByteRanges& ranges);

// The hunks that turn `base` into `modded` (of equal length) outside `carried`; refused
// (TooLarge, naming the limit) when they would pass the hunk limits, and then the entry
// carries the whole new data. A hunk lying inside one of `wholeSpans` (the menu texts with
// the zero before and after them) takes that span into its context from the start, as far
// as kMaxModHunkContextBytes allows, so the texts it changes can be named from the mod alone.
[[nodiscard]] Result<std::vector<ModHunk>> MakeHunks(ByteView base, ByteView modded, const ByteRanges& carried,
                                                     const ByteRanges& wholeSpans = {});

// The menu texts (FindMenuTexts) a hunk lies inside, old and new, found in its bytes with
// their context: the text must start after a zero byte (or at the module's start) and end
// with one, both inside the context. Nothing when the hunk is not inside a text in both.
struct HunkTextChange {
    std::string oldText, newText;  // UTF-8
};
[[nodiscard]] std::optional<HunkTextChange> HunkTexts(const ModHunk& hunk);

// The named hunk limits for hunks of a module of `dataLength` bytes: their count, each
// one's old bytes and context, old and new of one length, offsets and context inside the
// module, in offset order without overlap, and all their bytes together. The message
// names the hunk and the limit.
[[nodiscard]] Status CheckHunkLimits(const std::vector<ModHunk>& hunks, std::int64_t dataLength);

// Where one pattern occurs in data: its count (counting stops at 2) and its first place.
struct PatternHits {
    int count = 0;
    std::int64_t first = -1;
};
// Every pattern searched in `data` in one pass (an index of each pattern's anchor, so the
// cost does not grow with the number of patterns times the data); a match overlapping
// `masked` does not count. Refused (TooLarge) when the comparisons would pass
// kMaxModSearchComparedBytes.
[[nodiscard]] Result<std::vector<PatternHits>> FindPatterns(const std::vector<ByteView>& patterns, ByteView data,
                                                            const ByteRanges& masked);

// Where a hunk goes in a target's module data.
enum class HunkPlacement { AsRecorded, ByContext, AlreadyApplied };
struct HunkPlace {
    std::int64_t baseOffset = 0;
    std::int64_t length = 0;
    HunkPlacement placement = HunkPlacement::AsRecorded;
    std::int64_t targetOffset = 0;  // module-data offset in the target
};

// The hunks located in `target` (module data, `masked` the ranges other entries carry as
// they lie there). `holdsBase`: the target holds the base data, and every hunk goes at its
// offset. Otherwise each hunk by its context: old with context found once and new with
// context nowhere -> there; new with context once and old nowhere -> already applied;
// anything else refused naming `label`, the hunk's base offset and both counts; an
// exact-only hunk is refused. One refusal line per refused hunk.
struct HunkLocation {
    std::vector<HunkPlace> places;
    std::vector<std::string> refusals;
};
[[nodiscard]] Result<HunkLocation> LocateHunks(const std::vector<ModHunk>& hunks, ByteView target, const ByteRanges& masked,
                                               bool holdsBase, const std::string& label);

// "maincode+0x00100000".
[[nodiscard]] std::string ModuleOffsetText(const std::string& label, std::int64_t offset);

}  // namespace zelmor
