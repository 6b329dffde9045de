/*
 * Plans the "补字" import. It gathers the characters the texts and typed texts need, finds those the
 * library lacks, and picks code-table entries to give up. It then builds the library's list with
 * those entries rewritten. The question text reads the same plan, and so does the done text
 * together with the import result.
 */
#include "edit/missing_glyphs.h"

#include <algorithm>

#include "common/cp936.h"
#include "common/text_decode.h"
#include "edit/text_edit.h"
#include "font/library_text.h"
#include "font/text_import.h"
#include "text/menu_texts.h"

namespace zelmor {
namespace {

// Names shown in a message: at most this many characters, then the count.
constexpr std::size_t kNamedCharacters = 40;

// Decodes UTF-8 into code points; text that fails to decode counts as no characters, so it neither
// needs nor protects a glyph.
std::u32string Characters(std::string_view utf8) {
    auto decoded = DecodeText(ByteView(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size()));
    return decoded ? decoded->characters : std::u32string{};
}

// For example, 50 characters show the first 40, then "... (共 50 个)".
std::string Named(std::u32string_view characters) {
    if (characters.size() <= kNamedCharacters) return Utf32ToUtf8(characters);
    return Utf32ToUtf8(characters.substr(0, kNamedCharacters)) + "... (共 " + std::to_string(characters.size()) + " 个)";
}

// The character's GB2312 code (lead * 256 + trail), or 0 outside GB2312.
std::uint16_t Gb2312Code(char32_t c) {
    // A result of 0 later marks the entry as one an import cannot keep.
    if (!IsGb2312Character(c)) return 0;
    const std::vector<std::uint8_t> pair = Utf32ToCp936(std::u32string_view(&c, 1));
    return pair.size() == 2 ? static_cast<std::uint16_t>(pair[0] << 8 | pair[1]) : 0;
}

struct Entry {
    std::int32_t index = 0;
    char32_t character = 0;
    std::uint16_t code = 0;
};

}  // namespace

Result<MissingGlyphsPlan> PlanMissingGlyphs(ByteView image, const ImageState& state, std::span<const std::string> typed) {
    const auto texts = ReadStateTexts(image, state);
    if (!texts) return unexpected(texts.error());
    const FontLibrary& library = state.font;
    if (!library.located() || !CanImportText(library)) return Fail(ErrorCode::NotFound, kNoLibraryMessage);
    const ByteView mainCode = MainCodeData(image, state.table);
    auto held = HeldCharacters::Read(library, mainCode);
    if (!held) return unexpected(held.error());

    // What the texts and the typed texts need; what any string of the main code holds.
    std::u32string needed;
    for (const MenuText& t : texts->texts) needed += Characters(t.text);
    for (const std::string& t : typed) needed += Characters(t);
    // One flag per Unicode code point, so any decoded character indexes it directly.
    std::vector<bool> used(0x110000, false);
    for (const char32_t c : needed) used[c] = true;
    // Characters of strings found in the main code count as used too, so their entries are never
    // given up.
    for (const MenuText& s : FindMenuTexts(mainCode, library, 1))
        for (const char32_t c : Characters(s.text)) used[c] = true;

    MissingGlyphsPlan plan;
    // Sorted ascending, so missing[k] later takes the entry of taken[k].
    plan.missing = FindMissingCharacters(*held, needed).missing;
    std::sort(plan.missing.begin(), plan.missing.end());
    if (plan.missing.empty()) return plan;

    // The entries that may be given up, in the order they are taken.
    std::vector<Entry> repeats, rare, other;
    const std::int32_t n = library.charCount;
    // Entry 0 and the last two entries are never candidates: i runs from 1 up to n - 3.
    for (std::int32_t i = 1; i + 2 < n; ++i) {
        const std::size_t at = static_cast<std::size_t>(library.codeTableStart) + 2 * static_cast<std::size_t>(i);
        // Each entry is a little-endian 16-bit unit at codeTableStart + 2 * i.
        const char32_t c = static_cast<char32_t>(mainCode[at] | mainCode[at + 1] << 8);
        const Entry entry{i, c, Gb2312Code(c)};
        // Repeats are entries whose character is outside GB2312 or is held at another index; used
        // characters are skipped; the rest split at code 0xD800 into second-level and other
        // characters.
        if (entry.code == 0 || held->IndexOf(c) != i) repeats.push_back(entry);
        else if (used[c]) continue;
        else if (entry.code >= 0xD800) rare.push_back(entry);
        else other.push_back(entry);
    }
    // Highest code first, ties broken by the higher index, so 0xF7A1 goes before 0xD8A1.
    const auto highestFirst = [](const Entry& a, const Entry& b) { return a.code != b.code ? a.code > b.code : a.index > b.index; };
    std::sort(rare.begin(), rare.end(), highestFirst);
    std::sort(other.begin(), other.end(), highestFirst);
    // Every repeat must be replaced because the import cannot keep it, so more repeats than
    // missing characters cannot be planned.
    if (repeats.size() > plan.missing.size()) {
        std::u32string names;
        for (const Entry& e : repeats) names += e.character;
        return Fail(ErrorCode::Unsupported, "字库的字表中有 " + std::to_string(repeats.size()) +
                                                " 个字不在 GB2312 中或重复: " + Named(names) +
                                                "; 补字要重建字表, 只能替换其中 " + std::to_string(plan.missing.size()) +
                                                " 个, 请先用字表导入整理字库");
    }
    std::vector<Entry> taken = repeats;
    taken.insert(taken.end(), rare.begin(), rare.end());
    taken.insert(taken.end(), other.begin(), other.end());
    if (taken.size() < plan.missing.size())
        return Fail(ErrorCode::DoesNotFit, "字库的 " + std::to_string(n) + " 个字位都已占用, 缺少的 " +
                                               std::to_string(plan.missing.size()) + " 个字中只能放下 " +
                                               std::to_string(taken.size()) + " 个 (只有这些字没有文字用到): " +
                                               Named(plan.missing));
    taken.resize(plan.missing.size());

    // The list opens with FF FE and then copies all n entries, so entry i sits at byte 2 + 2 * i.
    plan.list = {0xFF, 0xFE};
    plan.list.insert(plan.list.end(), mainCode.begin() + library.codeTableStart,
                     mainCode.begin() + library.codeTableStart + 2 * static_cast<std::ptrdiff_t>(n));
    for (std::size_t k = 0; k < taken.size(); ++k) {
        plan.replaced += taken[k].character;
        const std::size_t at = 2 + 2 * static_cast<std::size_t>(taken[k].index);
        // For example, U+4E01 replacing entry 5 writes 01 4E at bytes 12 and 13.
        plan.list[at] = static_cast<std::uint8_t>(plan.missing[k]);
        plan.list[at + 1] = static_cast<std::uint8_t>(plan.missing[k] >> 8);
    }
    return plan;
}

std::string MissingGlyphsQuestion(const MissingGlyphsPlan& plan) {
    return MissingCountText(plan.missing.size(), plan.missing) + "\n字库的字位都已占用: 它们将替换没有文字用到的 " +
           std::to_string(plan.replaced.size()) + " 个字: " + Named(plan.replaced) +
           "\n其余字形保留, 新字用字体生成页的设置画出.\n\n补字吗?";
}

std::string MissingGlyphsDoneText(const MissingGlyphsPlan& plan, const TextImportResult& result) {
    return "已补 " + std::to_string(plan.missing.size()) + " 个字: " + Named(plan.missing) + "\n" + KeptGlyphsText(result) +
           "\n请保存文件!";
}

}  // namespace zelmor
