#pragma once
// The font library picture and the dot-matrix viewer: bit patterns drawn as black
// pixels on a white 561 x 233 picture.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/error.h"
#include "common/limits.h"
#include "common/picture_bitmap.h"
#include "font/font_library.h"

namespace zelmor {

inline constexpr int kFontPictureWidth = 561;
inline constexpr int kFontPictureHeight = 233;

// Glyph placement of the library picture: first at (1, 1), 24 dots apart, a new line
// (24 dots lower, back at x = 1) once x passes 529, so 23 glyphs stand on a line.
inline constexpr int kLibraryFirstX = 1;
inline constexpr int kLibraryFirstY = 1;
inline constexpr int kLibraryLastLineX = 529;
inline constexpr int kLibraryGlyphsPerLine = 23;
// The viewer's blocks start at (0, 0) and wrap once x passes 520.
inline constexpr int kDotMatrixLastLineX = 520;

// Draws `glyphs` (whole 72-byte glyphs) in reading order onto `canvas`.
void DrawGlyphs(PictureBitmap& canvas, ByteView glyphs);

// The library picture: a white 561 x 233 picture with every glyph drawn (those on lines
// below the edge leave no trace). A white picture when the glyphs cannot be read.
[[nodiscard]] PictureBitmap ShowFontLibrary(const FontLibrary& library, ByteView mainCode);

// The height a picture 561 wide needs to show all `glyphCount` glyphs.
[[nodiscard]] int FontLibraryPictureHeight(std::int64_t glyphCount);

// Every glyph of the library on a picture tall enough for all of them, up to
// kMaxShownGlyphs: a library that claims more shows its first kMaxShownGlyphs.
[[nodiscard]] Result<PictureBitmap> ShowWholeFontLibrary(const FontLibrary& library, ByteView mainCode);

struct DotMatrixParams {
    std::int64_t offset = 0;  // into the whole image file
    std::int64_t count = 20000;
    std::int64_t width = 24;
    std::int64_t height = 24;
};

// Message texts of the viewer's refusals. kNotAnIntegerFormat takes the text typed.
inline constexpr char kNotAnIntegerFormat[] = "'%s' is not a valid integer value";
inline constexpr char kNegativeOffsetMessage[] = "偏移地址不能为负数";
inline constexpr char kNegativeCountMessage[] = "显示字节数不能为负数";
inline constexpr char kZeroSizeMessage[] = "宽和高必须大于 0";

// A 32-bit integer as the window's boxes take it: optional blanks in front, an optional
// sign, then decimal digits, or hexadecimal ones after "$" or "0x". Error InvalidArgument
// with the message "'<text>' is not a valid integer value" otherwise.
[[nodiscard]] Result<std::int32_t> ParseIntegerText(std::string_view text);

// Reads the four entries (offset, count, width, height) and refuses a negative offset or
// count and a width or height of 0 or less, each with its message.
[[nodiscard]] Result<DotMatrixParams> ParseDotMatrixParams(std::string_view offset, std::string_view count,
                                                           std::string_view width, std::string_view height);
// The same checks on numbers that are already integers.
[[nodiscard]] Status ValidateDotMatrixParams(const DotMatrixParams& params);

// The viewer's picture of `image` (the whole image file): blocks of width x height dots,
// (width + 7) / 8 bytes per row, all eight bits of each byte drawn so the extra dots of a
// width that is no multiple of 8 fall into the next block. Nothing outside the image is
// read. Fails (nothing drawn) when the parameters are refused.
[[nodiscard]] Result<PictureBitmap> ShowDotMatrix(ByteView image, const DotMatrixParams& params);

}  // namespace zelmor
