#pragma once
// The limits every outside input is checked against, in one place. Each is checked before
// the input is read or memory is allocated from it, and a refusal names it. (Sizes fixed by
// a format, such as 19 modules or a picture's 12-bit sides, stay with their format.)
#include <cstddef>
#include <cstdint>

namespace zelmor {

// Any file read whole: an image's length is a signed 32-bit number.
inline constexpr std::uint64_t kMaxFileBytes = 0x7FFFFFFF;

// A firmware image file. Receivers' flash images are a few MiB; the image is held in
// memory with a copy for the save's check.
inline constexpr std::uint64_t kMaxImageBytes = std::uint64_t{64} << 20;
inline constexpr char kImageLimitName[] = "固件文件";

// A font file drawn from memory (the page's picked desktop font): the largest CJK faces and
// collections are some tens of MiB, and the page holds the file once.
inline constexpr std::uint64_t kMaxFontFileBytes = std::uint64_t{64} << 20;
inline constexpr char kFontFileLimitName[] = "字体文件";

// The unpacked size of a packed module, read from its header on export or of a file
// imported into it: a receiver unpacks its modules into a few MiB of memory.
inline constexpr std::uint32_t kMaxUnpackedBytes = 16u << 20;

// A text file the de-duplication reads: its conversions hold a few copies of it.
inline constexpr std::size_t kMaxCharacterTextBytes = std::size_t{64} << 20;
inline constexpr char kTextLimitName[] = "文本文件";

// Text the rasterizer draws in one run: 5000 two-byte characters.
inline constexpr std::size_t kMaxRenderTextBytes = 10000;
// Characters a list imported into the font library may hold.
inline constexpr std::size_t kMaxImportCharacters = kMaxRenderTextBytes / 2;
// A text file for the small font library (or the generator's memo). Each two bytes of a
// UTF-16 file, and each byte of any other, give at least one byte of code page 936 text,
// so a larger file always holds more than kMaxRenderTextBytes.
inline constexpr std::uint64_t kMaxTextFileBytes = 2 + 2 * std::uint64_t{kMaxRenderTextBytes};

// Glyphs a picture of the whole font library shows; a library that claims more is shown
// up to this many, and the command says so.
inline constexpr std::int64_t kMaxShownGlyphs = 10000;

// A text whose characters are looked up in the font library or drawn with its glyphs (a
// file, a command-line word, the preview line): a whole channel list fits many times.
inline constexpr std::uint64_t kMaxLookupTextBytes = std::uint64_t{4} << 20;
inline constexpr char kLookupTextLimitName[] = "文本";
// A text drawn with the library's glyphs: its picture's side and pixels, checked before drawing.
inline constexpr std::int64_t kMaxTextPictureSide = 32767;
inline constexpr std::int64_t kMaxTextPicturePixels = std::int64_t{1} << 26;

// A picture file (BMP, JPEG, PNG) for the boot picture, and an MPEG stream file to decode.
inline constexpr std::uint64_t kMaxPictureFileBytes = std::uint64_t{64} << 20;
inline constexpr char kPictureLimitName[] = "图片文件";
// A source picture for the boot picture import: its width or height, and its pixels.
inline constexpr std::int32_t kMaxSourceSide = 32767;
inline constexpr std::int64_t kMaxSourcePixels = std::int64_t{1} << 26;
// Most scans a progressive JPEG may have: cameras and editors write about ten, and each
// scan costs a pass over the whole picture's coefficients (thousands make a decompression
// bomb of minutes).
inline constexpr int kMaxJpegScans = 64;
// Most memory the JPEG decoder may take for its working buffers (a progressive picture of
// kMaxSourcePixels keeps all its coefficients, 192 MiB at 4:2:0).
inline constexpr long kMaxJpegWorkingMemory = 256L << 20;

// A mod file (a ZIP archive from a stranger), read whole into memory: a mod carries a
// few changed modules, a picture stream and a font list, all deflated.
inline constexpr std::uint64_t kMaxModFileBytes = std::uint64_t{64} << 20;
inline constexpr char kModLimitName[] = "改版包";
// Entries a mod archive may declare (the manifest and one payload per entry; an image
// has at most 19 modules), read from its end record before its directory is read.
inline constexpr std::uint64_t kMaxModArchiveEntries = 64;
// Bytes one archive entry may unpack to (declared, and then really): the largest unpacked
// module data, and the manifest's own limit.
inline constexpr std::uint64_t kMaxModEntryBytes = kMaxUnpackedBytes;
// A manifest holds the hunks of module entries in hex, so it may take a few MiB.
inline constexpr std::uint64_t kMaxModManifestBytes = std::uint64_t{16} << 20;
// How deep a mod's manifest may nest its values: ours nest three deep (the manifest, its
// entry list, an entry, a font entry's library record); anything deeper is refused while
// it is parsed, before it is built, so no value from a file is ever walked recursively.
inline constexpr int kMaxModManifestDepth = 8;
// Bytes all entries of one archive may unpack to together.
inline constexpr std::uint64_t kMaxModUnpackedBytes = std::uint64_t{64} << 20;
// Most unpacked bytes per packed byte of one entry: deflate cannot pass about 1032 to 1,
// so an entry declaring more lies about its sizes. Entries below kModRatioFreeBytes are not
// held to it (a few bytes of header make a small entry's ratio meaningless).
inline constexpr std::uint64_t kMaxModPackRatio = 1032;
inline constexpr std::uint64_t kModRatioFreeBytes = 4096;
// A module entry's hunks, checked as the manifest is read and before anything is searched:
// how many, the old bytes of one hunk, the context bytes on each side, and the bytes of all
// of one entry's hunks together (context, old and new). A change beyond them travels as the
// module's whole data.
inline constexpr std::size_t kMaxModHunksPerEntry = 4096;
inline constexpr std::size_t kMaxModHunkOldBytes = std::size_t{64} << 10;
inline constexpr std::size_t kMaxModHunkContextBytes = 256;
inline constexpr std::size_t kMaxModHunkEntryBytes = std::size_t{4} << 20;
// Bytes the search for hunks by their context may compare in one module before it gives
// up (each comparison counted at its pattern's whole length): a few seconds' work, far
// more than any real firmware needs.
inline constexpr std::uint64_t kMaxModSearchComparedBytes = std::uint64_t{1} << 34;

// A PO file of the main code's texts for an import, read whole into memory before it is
// parsed: a main code holds a few thousand texts, about 150 bytes an entry, so this fits
// them many times over; gettext's reader takes about a second and 70 MiB for this much.
inline constexpr std::uint64_t kMaxPoFileBytes = std::uint64_t{4} << 20;
inline constexpr char kPoLimitName[] = "PO 文件";

}  // namespace zelmor
