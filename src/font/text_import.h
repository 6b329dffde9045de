#pragma once
// Rebuilding the firmware's font library from a character list: the list's code points
// replace the code table, the GB2312 map is rewritten for them in ascending code, and
// every character is drawn with the raster settings and written as glyph data.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"
#include "font/font_library.h"
#include "font/rasterizer.h"

namespace zelmor {

inline constexpr std::int32_t kMinImportCharCount = 40;
inline constexpr char kNotUnicodeListMessage[] = "请打开 UNICODE编码 文本 ,或者用本软件导出来的字表加以修改!";
inline constexpr char kTooManyCharactersPrefix[] = "文字数量多于原来文字数量,请删除";
inline constexpr char kTooManyCharactersSuffix[] = "个字";
inline constexpr char kGlyphDataCutMessage[] =
    "字库大于原来的字库,将切除尾部字库,可能造成最后的几个字不能显示问题了!";
inline constexpr char kTextImportedMessage[] = "文本导入到字库完成!请保存文件!";
inline constexpr char kEmptyListMessage[] = "字表中没有文字!";
inline constexpr char kListStartMessage[] = "字表必须以\"一\"(U+4E00)开头,请用本软件导出的字表加以修改!";
inline constexpr char kNoLibraryMessage[] = "没有找到可以导入的字库";

// n map records of 4 bytes: codes[i] then codePoints[i], both little-endian (so the record
// of code B0A2 begins with A2 B0). Uses the shorter of the two lists.
[[nodiscard]] std::vector<std::uint8_t> BuildMapRecords(std::span<const std::uint16_t> codes,
                                                        std::span<const std::uint16_t> codePoints);

// Whether the window runs the import at all: a library with at least 40 characters.
[[nodiscard]] constexpr bool CanImportText(const FontLibrary& library) {
    return library.charCount >= kMinImportCharCount;
}

// A list whose trimmed glyphs need more room than the library has: how many characters
// fit whole, how many were asked, and the names of the characters behind the fit.
struct GlyphCut {
    std::int32_t fit = 0;
    std::int32_t asked = 0;
    std::uint32_t needed = 0;    // trimmed bytes of the whole list
    std::int32_t capacity = 0;   // glyphCapacity
    std::string affected;        // "U+xxxx "x" ..." of the characters that do not fit whole
};
// The refusal of a cut: how many fit and how many were asked.
[[nodiscard]] std::string GlyphCutRefusal(const GlyphCut& cut);
// What is said after a cut was written: kGlyphDataCutMessage and the characters it affects.
[[nodiscard]] std::string GlyphDataCutText(const GlyphCut& cut);
// Asked before anything is written when the glyphs do not fit: true writes the cut.
using AllowGlyphCut = std::function<bool(const GlyphCut& cut)>;

struct TextImportResult;
// "保留 N 个原有字形, 新画 M 个字形": the counts of an import that kept the held glyphs.
[[nodiscard]] std::string KeptGlyphsText(const TextImportResult& result);
// What is said of held characters whose damaged glyphs were drawn instead of kept.
[[nodiscard]] std::string UnreadableGlyphsText(const std::string& unreadable);

struct TextImportResult {
    std::int32_t characters = 0;   // n
    std::uint32_t trimmedBytes = 0;  // glyph bytes written (before any cut)
    bool glyphDataCut = false;     // kGlyphDataCutMessage applies
    GlyphCut cut;                  // what was cut, when glyphDataCut
    bool mapWritten = false;       // false when the library has no map (mapTable -1)
    std::int32_t kept = 0;         // glyphs kept as stored (keepGlyphs)
    std::int32_t drawn = 0;        // glyphs drawn with the raster settings
    std::string unreadable;        // held characters whose stored glyph is damaged, drawn instead
    RenderResult render;           // count box, duration label (of the drawn glyphs)
};

// The refusals of ImportTextToFontLibrary that the list file's size alone decides: more
// characters than the library holds (TooLarge, "文字数量多于原来文字数量,请删除" + excess +
// "个字") and more than kMaxImportCharacters (TooLarge, kTextTooLongMessage).
[[nodiscard]] Status CheckListFileSize(const FontLibrary& library, std::uint64_t fileBytes);

// Reads a character list file for an import into `library`: a regular file, refused by
// CheckListFileSize from its size before it is read.
[[nodiscard]] Result<std::vector<std::uint8_t>> ReadCharacterListFile(const std::filesystem::path& path,
                                                                      const FontLibrary& library);

// Imports a character list file's bytes (FF FE, then UTF-16 little-endian code points)
// into the library inside `mainCode`, in place. Everything is checked, drawn and trimmed
// before the first byte is written, so a refusal leaves `mainCode` as it was:
// - charCount below 40 (NotFound, kNoLibraryMessage; the window does not call it then);
// - no FF FE (kNotUnicodeListMessage); more characters than charCount
//   ("文字数量多于原来文字数量,请删除" + excess + "个字"); an empty list;
// - a character that is not a two-byte GB2312 character (lead A1..F7, trail A1..FE), a
//   repeated character, or more than 5000 characters (kTextTooLongMessage);
// - a list that does not start with U+4E00 (kListStartMessage): the locator finds the
//   code table by it, so the saved image would be misread;
// - tables that would pass the main code data's end; a trimmed layout whose end entries
//   would pass 65535.
// The trimmed layout gets the start bytes, the end entries (plus symbolBase when U+25C7 or
// U+201C U+201D precede U+4E00) and the trimmed glyphs, the glyph area first filled with
// 0xFF up to glyphCapacity. Trimmed data larger than glyphCapacity is refused
// (DoesNotFit, GlyphCutRefusal) unless `allowCut` says yes; then the data is cut at
// glyphCapacity (glyphDataCut) while the end entries count it whole. The map records are
// written only when a list character has no record of its own in the map around
// mapTable (a record is fixed by its code, so a map that holds them all is already
// right, and its first record stays where the locator finds it). The standard layout gets whole 72-byte glyphs from glyphDataStart. A library
// without map records (mapTable -1) keeps its map. The library record is not changed.
// With `keepGlyphs`, every list character the library already holds (among its charCount
// code table entries) keeps its glyph exactly as stored, wherever it stands in the list:
// its start byte and trimmed bytes, or its 72 bytes in the standard layout; only the
// others are drawn. A held glyph whose entries are damaged is drawn and named in
// `unreadable`.
[[nodiscard]] Result<TextImportResult> ImportTextToFontLibrary(MutableByteView mainCode, const FontLibrary& library,
                                                               ByteView listFile, const RasterSettings& settings,
                                                               const RenderCallbacks& callbacks = {},
                                                               const AllowGlyphCut& allowCut = {},
                                                               bool keepGlyphs = false);
// The same placement with the list's glyphs given (n x 72 bytes, list order) instead of
// drawn: the glyphs a mod carries. Glyphs of another size are refused.
[[nodiscard]] Result<TextImportResult> ImportGlyphsToFontLibrary(MutableByteView mainCode, const FontLibrary& library,
                                                                 ByteView listFile, ByteView glyphs,
                                                                 const AllowGlyphCut& allowCut = {});

}  // namespace zelmor
