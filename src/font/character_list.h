#pragma once
// Character lists: UTF-16 little-endian files (FF FE, then one code point per character)
// made from the library's code table or from any text's GB2312 hanzi.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"
#include "common/file_io.h"
#include "common/limits.h"
#include "font/font_library.h"

namespace zelmor {

// File names (joined to the output folder) and the texts the window shows.
inline constexpr char kCharacterListFileName[] = "中六Zelmor汉字.txt";
inline constexpr char kCharacterListExportedMessage[] = "已导出 UNICODE 汉字表到桌面上,请查看!";
inline constexpr char kNotUnicodeTextMessage[] =
    "请打开 UNICODE 型文本,或者用本软件导出的中六Zelmor汉字.txt添加修改!";
inline constexpr char kDeduplicatedMessage[] = "去重复,并重新排序,保存在桌面上,汉字去重复.txt!";
inline constexpr char kTextFileFilter[] = "txt|*.txt";
// "汉字去重复" + count in decimal + "字.txt".
[[nodiscard]] std::string DeduplicatedListFileName(std::size_t count);

// The distinct values in ascending order, through a bit set of 65535 entries (0x0000 to
// 0xFFFE). Fails with OutOfRange on the value 0xFFFF, which has no entry.
[[nodiscard]] Result<std::vector<std::uint16_t>> SortUniqueCodes(std::span<const std::uint16_t> values);

// The list file's bytes: FF FE, then each code point little-endian.
[[nodiscard]] std::vector<std::uint8_t> CharacterListBytes(std::span<const std::uint16_t> codes);

// The library's list: FF FE and the 2 x charCount bytes from `codeTableStart`, as stored.
// NotFound when no library is located (the window then does nothing); OutOfRange when
// the table does not lie inside `mainCode`.
[[nodiscard]] Result<std::vector<std::uint8_t>> ExportCharacterListBytes(const FontLibrary& library, ByteView mainCode);

// Writes the library's list to `output` (the window's: kCharacterListFileName in the
// desktop folder, or the name the user keeps beside it) and returns the path.
[[nodiscard]] Result<std::filesystem::path> ExportCharacterList(const FontLibrary& library, ByteView mainCode,
                                                               const std::filesystem::path& output,
                                                               const WriteOptions& options = {});


// The distinct GB2312 hanzi of a UTF-16 little-endian text file's bytes, ascending by code
// point. The text runs from behind FF FE to the end or the first 16-bit zero; it is
// converted to code page 936 (one "?" for a character without a form there) and scanned a
// whole character at a time: a two-byte character counts when its lead byte lies in
// B0..F7 and its trail byte in A0..FE. Fails with InvalidArgument and
// kNotUnicodeTextMessage when the file does not start with FF FE, and with TooLarge
// when it holds more than kMaxCharacterTextBytes.
[[nodiscard]] Result<std::vector<std::uint16_t>> DeduplicateText(ByteView fileBytes);

struct CharacterListFile {
    std::filesystem::path path;
    std::size_t count = 0;
};

// DeduplicateText of the file at `input`, read within kMaxCharacterTextBytes.
[[nodiscard]] Result<std::vector<std::uint16_t>> DeduplicateTextFile(const std::filesystem::path& input);

// Writes `codes` as a list file (CharacterListBytes) to `output`.
[[nodiscard]] Result<CharacterListFile> WriteCharacterList(std::span<const std::uint16_t> codes,
                                                           const std::filesystem::path& output,
                                                           const WriteOptions& options = {});

// De-duplicates the text file at `input` and writes the list to
// `folder`/汉字去重复<n>字.txt (overwriting it, never `input` nor options.inputs).
[[nodiscard]] Result<CharacterListFile> DeduplicateCharacterList(const std::filesystem::path& input,
                                                                 const std::filesystem::path& folder,
                                                                 WriteOptions options = {});
// The same for bytes already read; `output` names the file to write.
[[nodiscard]] Result<CharacterListFile> WriteDeduplicatedList(ByteView fileBytes, const std::filesystem::path& output,
                                                              const WriteOptions& options = {});

}  // namespace zelmor
