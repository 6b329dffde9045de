/*
 * Builds the refusal message for a font import the locator no longer finds where it was. It
 * re-reads the main code bytes the import left, at the offsets of the library before the import,
 * and names the first cause that matches. That means the map's anchor record, then a misplaced or
 * missing closing pair, then a glyph whose start byte makes the library look standard-layout, and
 * finally a moved table. CharacterAt labels a code-table entry by its 1-based position and, when
 * readable, its code point and character.
 */
#include "edit/font_import_messages.h"

#include <cstdio>

#include "common/cp936.h"

namespace zelmor {
namespace {

// Entry k is a little-endian 16-bit unit at codeTableStart + 2k. If it cannot be read, only the
// position ("第 k+1 个字") is given.
std::string CharacterAt(ByteView mainCode, std::int64_t codeTableStart, std::int64_t k) {
    const auto unit = ReadLE16(mainCode, codeTableStart + 2 * k);
    if (!unit) return "第 " + std::to_string(k + 1) + " 个字";
    char text[16];
    // Sixteen bytes hold "U+" and four hex digits, which are all a 16-bit unit can need.
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(*unit));
    return "第 " + std::to_string(k + 1) + " 个字 " + text + " \"" + Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(*unit))) + "\"";
}

constexpr char kMapAnchorProblem[] =
    "GB2312 对照表的第一条不再是 \"阿\" (B0A2):字表缺少 U+963F \"阿\",或含有编码在它之前的字 (如 U+554A \"啊\"),"
    "而对照表中没有这些字的记录";

}  // namespace

// Why the library in `after` is not found as `before` was: the missing or misplaced character.
std::string FontRecordProblem(const FontLibrary& before, const FontLibrary& after, ByteView mainCodeAfter) {
    const std::string prefix = "导入后字库无法按原样找到,已拒绝,未写入: ";
    // Offset of the second-to-last code-table entry, where the closing pair belongs. With
    // charCount 100 it is codeTableStart + 196, entry 98, followed by entry 99.
    const std::int64_t closing = std::int64_t{before.codeTableStart} + 2 * (std::int64_t{before.charCount} - 2);
    // The map's first record (B0A2, U+96xx) is what the search for the library starts from.
    if (before.mapTable >= 0) {
        const auto code = ReadLE16(mainCodeAfter, before.mapTable);
        const auto point = ReadLE16(mainCodeAfter, before.mapTable + 2);
        if (!code || !point || !IsMapAnchor(*code, *point)) return prefix + kMapAnchorProblem;
    }
    if (!after.located() || after.charCount != before.charCount || after.codeTableStart != before.codeTableStart) {
        // A closing pair earlier in the code table ends the library there.
        for (std::int64_t k = 0; k + 1 < before.charCount - 1; ++k) {
            const auto a = ReadLE16(mainCodeAfter, before.codeTableStart + 2 * k);
            const auto b = ReadLE16(mainCodeAfter, before.codeTableStart + 2 * k + 2);
            if (a && b && IsClosingPair(*a, *b))
                return prefix + CharacterAt(mainCodeAfter, before.codeTableStart, k) + " 与其后的 U+9F99 \"龙\" 位置不对:" +
                       "它们只能是字表的最后两个字";
        }
        // With no earlier pair, the closing pair is checked at the position it had before the
        // import.
        const auto a = ReadLE16(mainCodeAfter, closing);
        const auto b = ReadLE16(mainCodeAfter, closing + 2);
        if (!a || !b || !IsClosingPair(*a, *b))
            return prefix + "字表缺少最后两个字 U+9F50 \"齐\" U+9F99 \"龙\" (或 U+9ED8 U+9F99)";
        // The anchor and the closing pair are in place, yet the locator found a different count or
        // start.
        return prefix + "字库的码表位置改变 (找到 " + std::to_string(after.charCount) + " 个字)";
    }
    if (after.standardLayout != before.standardLayout) {
        // Each glyph's start byte sits at startTable + k. It is reported as row start / 3 + 1, so
        // a byte of 6 reads as row 3.
        for (std::int64_t k = 0; k < before.charCount; ++k) {
            const auto start = SubRange(mainCodeAfter, before.startTable + k, 1);
            if (start && MarksStandardLayout(closing, before.startTable + k, (*start)[0]))
                return prefix + CharacterAt(mainCodeAfter, before.codeTableStart, k) +
                       " 的点阵从第 " + std::to_string((*start)[0] / 3 + 1) + " 行才开始,使字库被认作标准格式";
        }
        return prefix + "字库格式改变";
    }
    // The layout, count and code table agree, so a moved map is reported with the anchor text.
    if (after.mapTable != before.mapTable) return prefix + kMapAnchorProblem;
    return prefix + "字库的表格位置改变";
}

}  // namespace zelmor
