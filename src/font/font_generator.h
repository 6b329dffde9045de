#pragma once
// Stand-alone font library files: runs of 72-byte glyphs without header, the whole GB2312
// grid (the standard library) or the memo's text (the small library), named after the
// drawing face; and the memo's text as the page loads it from a file.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"
#include "common/file_io.h"
#include "font/rasterizer.h"

namespace zelmor {

inline constexpr char kStandardLibrarySuffix[] = "标准字库";
inline constexpr char kSmallLibrarySuffix[] = "字体小字库";
inline constexpr char kStandardLibrarySavedMessage[] = "字库已保存在桌面上!";
inline constexpr char kSmallLibrarySavedMessage[] = "小字库已保存在桌面上!";
inline constexpr std::size_t kStandardLibraryBytes = static_cast<std::size_t>(kGridGlyphCount) * kGlyphBytes;  // 588816

// Memo1's text at start-up, one entry per line: each line ends where a phrase ends and is
// short enough for the memo, so the memo never breaks a word of it.
inline constexpr std::array<const char*, 14> kMemoStartLines = {
    "字体生成是一个独立的功能,",
    "和改数据无任何关联,",
    "只是用来生成字库的一个独立工具;",
    "改数据字库还是",
    "直接导入文本文件就可以,",
    "增加了字体选择功能,",
    "满足对字体有不同爱好的兄弟;",
    "按 Ctrl + C 复制,按 Ctrl + V 粘贴",
    "或者 点击导入按钮,",
    "导入您的文本文件,也可以!",
    "导入后,点击字体选钮,",
    "选择您所要的字体,",
    "其中只有字体和粗细选择有用,",
    "字体大小是固定为24x24的;",
};

// `folder` / (face + suffix), the face kept inside the folder (separators made "_").
[[nodiscard]] std::filesystem::path LibraryFilePath(const std::filesystem::path& folder, std::string_view face,
                                                    std::string_view suffix);

struct GeneratedLibrary {
    bool written = false;           // false: the small library's text is under 2 bytes
    std::filesystem::path path;
    std::size_t fileBytes = 0;
    RenderResult render;            // count box, duration label, drawing face
};

// Button6Click: the 8178 glyphs of the GB2312 grid written to `output` (588816 bytes,
// replacing an older file; the window's is LibraryFilePath(desktop, face,
// kStandardLibrarySuffix), or the name the user keeps beside it). Nothing is written
// when drawing fails or is cancelled, or the file cannot be written (Io, with the path).
[[nodiscard]] Result<GeneratedLibrary> GenerateStandardLibrary(const RasterSettings& settings,
                                                               const std::filesystem::path& output,
                                                               const RenderCallbacks& callbacks = {},
                                                               const WriteOptions& options = {});

// Button5Click: the memo's text (code page 936, CR LF line breaks) drawn two bytes at a
// time and the first floor(L / 2) glyphs written to `output` (the window's: <face>字体小字库).
// A text under 2 bytes does nothing (`written` false). A text over 10000 bytes is refused with
// kTextTooLongMessage and nothing is written; so is a cancelled run.
[[nodiscard]] Result<GeneratedLibrary> GenerateSmallLibrary(const RasterSettings& settings, ByteView text,
                                                            const std::filesystem::path& output,
                                                            const RenderCallbacks& callbacks = {},
                                                            const WriteOptions& options = {});
// The glyph bytes alone (no file): for the command line and tests.
[[nodiscard]] Result<RenderResult> RenderSmallLibrary(const RasterSettings& settings, ByteView text,
                                                      const RenderCallbacks& callbacks = {});

// The memo's text as the generator reads it.
struct MemoText {
    std::vector<std::uint8_t> cp936;  // MemoTextToCp936(utf8): what the small library draws
    std::string utf8;                 // the text for the memo widget, lines separated by LF
};

// Button7Click: a file's bytes as memo text. With FF FE in front: the UTF-16 little-endian
// text behind it, up to the end or the first 16-bit zero, converted to code page 936 (a
// character without a form there becomes "?"). Otherwise the bytes are 8-bit text (bytes
// that hold no character become "?"). Either way every line break (CR, LF, CR LF or
// LF CR) becomes CR LF, as the memo holds it.
[[nodiscard]] MemoText MemoTextFromFile(ByteView fileBytes);
[[nodiscard]] Result<MemoText> ReadMemoTextFile(const std::filesystem::path& path);

// The one way a text reaches the small library, from the memo widget (UTF-8, any line
// breaks) or from a text file through MemoTextFromFile: code page 936 with CR LF line breaks.
[[nodiscard]] std::vector<std::uint8_t> MemoTextToCp936(std::string_view utf8);
// Memo1's start text joined with LF, for the widget.
[[nodiscard]] std::string MemoStartText();

}  // namespace zelmor
