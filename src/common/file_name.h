#pragma once
// Output file names derived from image bytes or typed text. Every name returned
// here is a single path component: it cannot leave the folder it is joined to.
#include <filesystem>
#include <string>
#include <string_view>

#include "common/error.h"

namespace zelmor {

// Longest file name component most file systems take, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// A single, non-empty path component made from `name` (UTF-8): path separators and
// control characters become "_", a name of only dots gets a "_" in front, and the
// name is cut (on a character boundary) to kMaxFileNameBytes bytes.
[[nodiscard]] std::string SafeFileName(std::string_view name);

// The part of a typed path after its last "/" or "\", made safe as above.
[[nodiscard]] std::string FileNamePart(std::string_view typed);

// The saved copy's name: "已修改" inserted before the last four bytes of `name` as
// code page 936 counts them, moved before a two-byte character that the cut would split.
// A name of four bytes or fewer gets it in front. When the result would pass
// kMaxFileNameBytes, whole characters before the mark are dropped until it fits.
[[nodiscard]] std::string SavedImageName(std::string_view name);

// How many numbered copies of one name NumberedFileName looks through.
inline constexpr int kMaxNumberedCopies = 9999;

// `name` with " (n)" before its extension (the part from its last dot, when that dot is
// not its first character): "logo" -> "logo (2)", "a.txt" -> "a (2).txt". The part
// before is cut on a character boundary so the whole stays within kMaxFileNameBytes.
[[nodiscard]] std::string NumberedFileName(std::string_view name, int n);
// The first of `taken` (2), (3), ... that names nothing in its folder yet (a file kept
// beside `taken` rather than replacing it); TooLarge past kMaxNumberedCopies.
[[nodiscard]] Result<std::filesystem::path> FreeNumberedPath(const std::filesystem::path& taken);

}  // namespace zelmor
