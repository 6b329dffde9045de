/*
 * Draws bit patterns as black pixels on white PictureBitmaps for two views. The library picture
 * gets 72-byte glyphs from LibraryGlyphs, and DrawGlyphs places them 24 dots apart, 23 to a line,
 * from (1, 1). ShowWholeFontLibrary sizes its picture with FontLibraryPictureHeight. The
 * dot-matrix viewer parses four typed boxes with ParseIntegerText, checks them with
 * ValidateDotMatrixParams, and ShowDotMatrix then draws raw bytes of the whole image as fixed-size
 * blocks.
 */
#include "font/font_display.h"

#include <algorithm>
#include <cstdio>

#include "font/glyph.h"

namespace zelmor {

void DrawGlyphs(PictureBitmap& canvas, ByteView glyphs) {
    std::int64_t x = kLibraryFirstX;
    std::int64_t y = kLibraryFirstY;
    // A trailing partial glyph is ignored.
    const std::size_t count = glyphs.size() / kGlyphBytes;
    // The walk stops at the first glyph whose line starts at or below the canvas bottom.
    for (std::size_t i = 0; i < count && y < canvas.height; ++i) {
        const auto glyph = glyphs.subspan(i * kGlyphBytes).first<kGlyphBytes>();
        for (int r = 0; r < kGlyphDots; ++r)
            for (int c = 0; c < kGlyphDots; ++c)
                if (GlyphDot(glyph, c, r)) canvas.Set(x + c, y + r, kBlack);
        x += kGlyphDots;
        // Starting at x = 1, the 23rd glyph starts at 1 + 22 * 24 = 529, which does not pass 529.
        // The next x is 553, which wraps, so 23 glyphs fit per line and the last ends at dot 552.
        if (x > kLibraryLastLineX) {
            x = kLibraryFirstX;
            y += kGlyphDots;
        }
    }
}

PictureBitmap ShowFontLibrary(const FontLibrary& library, ByteView mainCode) {
    PictureBitmap picture(kFontPictureWidth, kFontPictureHeight, kWhite);
    // If LibraryGlyphs fails, the plain white picture is returned.
    if (const auto glyphs = LibraryGlyphs(library, mainCode)) DrawGlyphs(picture, *glyphs);
    return picture;
}

int FontLibraryPictureHeight(std::int64_t glyphCount) {
    // Rounds up with a floor of one line: 8178 glyphs need 356 lines, giving a height of 1 + 356 *
    // 24 = 8545, and 0 glyphs give 25.
    const std::int64_t lines = std::max<std::int64_t>(1, (glyphCount + kLibraryGlyphsPerLine - 1) / kLibraryGlyphsPerLine);
    return static_cast<int>(std::min<std::int64_t>(kLibraryFirstY + lines * kGlyphDots, INT32_MAX));
}

Result<PictureBitmap> ShowWholeFontLibrary(const FontLibrary& library, ByteView mainCode) {
    auto glyphs = LibraryGlyphs(library, mainCode);
    if (!glyphs) return unexpected(glyphs.error());
    // The height covers at most kMaxShownGlyphs glyphs. DrawGlyphs stops once y reaches that
    // height, so glyphs beyond it are not drawn.
    PictureBitmap picture(kFontPictureWidth, FontLibraryPictureHeight(std::min<std::int64_t>(library.charCount, kMaxShownGlyphs)), kWhite);
    DrawGlyphs(picture, *glyphs);
    return picture;
}

Result<std::int32_t> ParseIntegerText(std::string_view text) {
    // The whole typed text, including leading blanks, replaces "%s" in the message.
    const auto invalid = [&]() {
        std::string message = kNotAnIntegerFormat;
        message.replace(message.find("%s"), 2, text);
        return Fail(ErrorCode::InvalidArgument, message);
    };
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    // The sign comes before any hexadecimal prefix, so "-$1F" gives -31.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // An empty text, or one holding only blanks, a sign or a prefix, is refused here.
    if (i >= text.size()) return invalid();
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char ch = text[i];
        int digit = -1;
        if (ch >= '0' && ch <= '9') digit = ch - '0';
        else if (base == 16 && ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
        else if (base == 16 && ch >= 'A' && ch <= 'F') digit = ch - 'A' + 10;
        if (digit < 0) return invalid();
        value = value * base + digit;
        if (value > static_cast<std::int64_t>(INT32_MAX) + 1) return invalid();
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return invalid();
    return static_cast<std::int32_t>(value);
}

Status ValidateDotMatrixParams(const DotMatrixParams& params) {
    if (params.offset < 0) return Fail(ErrorCode::InvalidArgument, kNegativeOffsetMessage);
    if (params.count < 0) return Fail(ErrorCode::InvalidArgument, kNegativeCountMessage);
    if (params.width <= 0 || params.height <= 0) return Fail(ErrorCode::InvalidArgument, kZeroSizeMessage);
    return {};
}

Result<DotMatrixParams> ParseDotMatrixParams(std::string_view offset, std::string_view count, std::string_view width,
                                             std::string_view height) {
    DotMatrixParams params;
    // The fields are parsed in box order, so the first box that fails is the one named in the
    // message.
    std::int64_t* fields[] = {&params.offset, &params.count, &params.width, &params.height};
    const std::string_view texts[] = {offset, count, width, height};
    for (int k = 0; k < 4; ++k) {
        const auto value = ParseIntegerText(texts[k]);
        if (!value) return unexpected(value.error());
        *fields[k] = *value;
    }
    if (auto valid = ValidateDotMatrixParams(params); !valid) return unexpected(valid.error());
    return params;
}

Result<PictureBitmap> ShowDotMatrix(ByteView image, const DotMatrixParams& params) {
    if (auto valid = ValidateDotMatrixParams(params); !valid) return unexpected(valid.error());
    PictureBitmap picture(kFontPictureWidth, kFontPictureHeight, kWhite);
    const std::int64_t length = static_cast<std::int64_t>(image.size());
    // The count is clipped to the bytes after the offset. An offset at or past the end gives a
    // blank picture, not a failure.
    const std::int64_t count = std::min(params.count, length - params.offset);
    if (count <= 0) return picture;
    // Rows are padded to whole bytes: a width of 12 takes 2 bytes per row.
    const std::int64_t bytesPerRow = params.width / 8 + (params.width % 8 != 0 ? 1 : 0);
    const std::int64_t blockBytes = bytesPerRow * params.height;
    // Only whole blocks are drawn. With count clipped above, every byte read stays inside the
    // image.
    const std::int64_t blocks = count / blockBytes;
    std::int64_t x = 0;
    std::int64_t y = 0;
    // Blocks that start below the picture draw nothing; the walk stops there.
    for (std::int64_t block = 0; block < blocks && y < picture.height; ++block) {
        const std::int64_t blockStart = params.offset + block * blockBytes;
        for (std::int64_t r = 0; r < params.height && y + r < picture.height; ++r) {
            // Bytes whose first dot lies at or past the right edge are skipped.
            for (std::int64_t b = 0; b < bytesPerRow && x + 8 * b < picture.width; ++b) {
                const std::uint8_t byte = image[static_cast<std::size_t>(blockStart + r * bytesPerRow + b)];
                // The highest bit is drawn as the leftmost dot.
                for (int j = 7; j >= 0; --j)
                    if ((byte >> j) & 1) picture.Set(x + 8 * b + (7 - j), y + r, kBlack);
            }
        }
        x += params.width;
        // With a width of 24, blocks start at x = 0, 24, up to 504, which is 22 per line. After
        // that x = 528 passes 520 and wraps.
        if (x > kDotMatrixLastLineX) {
            x = 0;
            y += params.height;
        }
    }
    return picture;
}

}  // namespace zelmor
