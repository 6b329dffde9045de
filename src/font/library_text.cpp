/*
 * Builds a code-point-to-index lookup from the font library's code table, then checks a text
 * against it. Each distinct character that is non-ASCII and not whitespace is counted once. If the
 * library does not hold it, it goes into `missing` or `notGb2312`, depending on its code page 936
 * form. The report is then given out as JSON or as Chinese-language text lines.
 */
#include "font/library_text.h"

#include "common/cp936.h"
#include "common/json.h"

namespace zelmor {

Result<HeldCharacters> HeldCharacters::Read(const FontLibrary& library, ByteView mainCode) {
    if (!library.located()) return Fail(ErrorCode::NotFound, "没有找到字库");
    const auto table = SubRange(mainCode, library.codeTableStart, 2 * std::int64_t{library.charCount});
    if (!table) return Fail(ErrorCode::OutOfRange, "字库的码表超出主程序范围");
    HeldCharacters held;
    held.index_.assign(0x10000, -1);
    // Walking the table backwards means a code point listed twice keeps its lowest index, which is
    // written last. For example, 4E00 at entries 0 and 3 leaves index_[0x4E00] == 0.
    for (std::int32_t k = library.charCount - 1; k >= 0; --k) {
        const auto at = static_cast<std::size_t>(k) * 2;
        // Each entry is little-endian: the bytes 00 4E give slot 0x4E00. Every 16-bit value has a
        // slot in the 65536-entry vector.
        held.index_[static_cast<std::size_t>((*table)[at] | (*table)[at + 1] << 8)] = k;
    }
    return held;
}

bool IsNonAsciiWhitespace(char32_t c) {
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

bool IsGb2312Character(char32_t c) {
    // ASCII is single-byte in code page 936, and surrogates or units above U+FFFF cannot form a
    // two-byte code, so they are refused before any conversion.
    if (c < 0x80 || c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    const std::vector<std::uint8_t> gb = Utf32ToCp936(std::u32string(1, c));
    return gb.size() == 2 && gb[0] >= 0xA1 && gb[0] <= 0xF7 && gb[1] >= 0xA1 && gb[1] <= 0xFE;
}

MissingCharacters FindMissingCharacters(const HeldCharacters& held, std::u32string_view text) {
    MissingCharacters report;
    // One flag per Unicode code point lets each character be counted and reported once, in order
    // of first appearance. Values at or above 0x110000 are skipped rather than indexed.
    std::vector<bool> seen(0x110000, false);
    for (const char32_t c : text) {
        if (!IsLookedUp(c) || c >= seen.size() || seen[c]) continue;
        seen[c] = true;
        ++report.characters;
        // Held characters still count toward `characters` but are not listed.
        if (held.Holds(c)) continue;
        (IsGb2312Character(c) ? report.missing : report.notGb2312) += c;
    }
    return report;
}

Json MissingCharactersJson(const MissingCharacters& report) {
    const auto characters = [](std::u32string_view text) {
        Json list = Json::array();
        // Each UTF-32 unit is converted on its own, so each array element is exactly one
        // character.
        for (std::size_t i = 0; i < text.size(); ++i) list.push_back(Utf32ToUtf8(text.substr(i, 1)));
        return list;
    };
    return Json{{"characters", report.characters}, {"missing", characters(report.missing)}, {"notGb2312", characters(report.notGb2312)}};
}

std::string MissingCountText(std::size_t count, std::u32string_view characters) {
    std::string text = "缺少 " + std::to_string(count) + " 个字";
    if (!characters.empty()) text += ": " + Utf32ToUtf8(characters);
    return text;
}

std::string MissingLineText(std::u32string_view missing) {
    std::u32string inGb2312, outside;
    for (const char32_t c : missing) (IsGb2312Character(c) ? inGb2312 : outside) += c;
    std::string text = MissingCountText(inGb2312.size(), inGb2312);
    if (!outside.empty()) text += "; 不在 GB2312 中: " + Utf32ToUtf8(outside);
    return text;
}

std::string MissingCharactersText(const MissingCharacters& report) {
    std::string text = "查找 " + std::to_string(report.characters) + " 个字\n" +
                       MissingCountText(report.missing.size(), report.missing) + "\n";
    if (!report.notGb2312.empty())
        text += "不在 GB2312 中 " + std::to_string(report.notGb2312.size()) + " 个字 (无法导入字库): " +
                Utf32ToUtf8(report.notGb2312) + "\n";
    return text;
}

}  // namespace zelmor
