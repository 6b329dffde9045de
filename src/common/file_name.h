#pragma once
// Output file names derived from image bytes or typed text. Every name returned
// here is a single path component: it cannot leave the folder it is joined to.
#include <string>
#include <string_view>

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

}  // namespace zelmor
