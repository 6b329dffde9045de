/*
 * Parses printf conversions, encodes UTF-8 into the bytes a text may hold, and plans the writes
 * for a batch of text changes to the main code data. PlanTextChanges checks each change in turn
 * for a repeated offset, a text already written, an offset that starts no text, a current text
 * other than the expected one, a failed encoding, a new text longer than the room, different
 * conversions and, unless allowed, characters the font library lacks. Any refusal empties the
 * plan's writes; the writes that remain are zero-padded to their room and sorted by offset.
 */
#include "text/text_changes.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "common/cp936.h"
#include "common/text_decode.h"
#include "font/library_text.h"

namespace zelmor {
namespace {

struct Conversion {
    std::string written;  // "%-8s"
    std::string kind;     // "char*"
};

[[nodiscard]] bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The conversions of `text` as printf reads them: flags, width, precision, length, conversion.
std::vector<Conversion> ParseConversions(std::string_view text) {
    std::vector<Conversion> found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        // Example: "%-8s" passes flag '-' and width 8, has no length, and ends at 's' with written
        // "%-8s" and kind "char*"; "%ld" gives kind "l int".
        const std::size_t begin = i++;
        if (i < text.size() && text[i] == '%') continue;  // a percent sign, no argument
        std::vector<std::string> starArguments;
        while (i < text.size() && std::string_view("-+ #0'").find(text[i]) != std::string_view::npos) ++i;
        if (i < text.size() && text[i] == '*') {
            starArguments.push_back("int");
            ++i;
        }
        while (i < text.size() && IsDigit(text[i])) ++i;
        if (i < text.size() && text[i] == '.') {
            ++i;
            if (i < text.size() && text[i] == '*') {
                starArguments.push_back("int");
                ++i;
            }
            while (i < text.size() && IsDigit(text[i])) ++i;
        }
        std::string length;
        while (i < text.size() && std::string_view("hlLqjzt").find(text[i]) != std::string_view::npos) length += text[i++];
        std::string kind;
        const char c = i < text.size() ? text[i] : '\0';
        switch (c) {
        case 'd': case 'i': kind = "int"; break;
        case 'o': case 'u': case 'x': case 'X': kind = "unsigned"; break;
        case 'c': kind = "char"; break;
        case 's': kind = "char*"; break;
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A': kind = "double"; break;
        case 'p': kind = "void*"; break;
        case 'n': kind = "int*"; break;
        default: break;
        }
        // A conversion printf does not know is kept as it is written: a new text must hold it alike.
        const std::size_t end = kind.empty() ? i : i + 1;
        std::string written(text.substr(begin, end - begin));
        if (kind.empty()) kind = "unknown " + written;
        else if (!length.empty()) kind = length + " " + kind;
        // Star entries come before the conversion because printf takes width and precision
        // arguments first: "%*d" yields {"%*d (*)", "int"} and then {"%*d", "int"}.
        for (std::string& star : starArguments) found.push_back({written + " (*)", std::move(star)});
        found.push_back({std::move(written), std::move(kind)});
        // For an unknown conversion, end stops before its character, so the loop reads that
        // character again as plain text: "%y" records written "%" and kind "unknown %", then "y"
        // is ordinary text; a trailing "%" gives the same entry.
        i = end - 1;
    }
    return found;
}

[[nodiscard]] std::string CharacterName(char32_t c) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    // C0 controls, DEL and C1 controls are named by code point alone; any other character is shown
    // as well, as in 「A」(U+0041).
    const bool shown = c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0);
    return shown ? "「" + Utf32ToUtf8(std::u32string(1, c)) + "」(" + code + ")" : std::string(code);
}

[[nodiscard]] std::u32string Characters(std::string_view utf8) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(utf8.data());
    auto decoded = DecodeText(ByteView(first, utf8.size()));
    // A text that does not decode gives no characters.
    return decoded ? decoded->characters : std::u32string{};
}

[[nodiscard]] std::string OffsetName(std::int64_t value) { return OffsetText(value); }

}  // namespace

std::vector<std::string> PrintfConversions(std::string_view text) {
    std::vector<std::string> kinds;
    // The star entries' "int" is included, so comparing two texts' lists also compares their width
    // and precision arguments.
    for (Conversion& c : ParseConversions(text)) kinds.push_back(std::move(c.kind));
    return kinds;
}

std::string PrintfConversionsText(std::string_view text) {
    std::string out;
    for (const Conversion& c : ParseConversions(text)) {
        // Star entries are skipped because their written form repeats the conversion's.
        if (c.written.ends_with(" (*)")) continue;
        if (!out.empty()) out += ' ';
        out += c.written;
    }
    return out.empty() ? "(无)" : out;
}

Result<std::vector<std::uint8_t>> EncodeTextGb2312(std::string_view utf8) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(utf8.data());
    if (!IsValidUtf8(ByteView(first, utf8.size()))) return Fail(ErrorCode::InvalidArgument, "新文字不是 UTF-8 文本");
    // DecodeText would pass over a leading byte order mark; a text holds none.
    if (utf8.starts_with("\xEF\xBB\xBF"))
        return Fail(ErrorCode::InvalidArgument, CharacterName(0xFEFF) + " 不在 GB2312 中,不能写入文字");
    std::vector<std::uint8_t> bytes;
    // The result has no terminating zero, and an empty text gives no bytes.
    for (const char32_t c : Characters(utf8)) {
        if (c >= 0x20 && c <= 0x7E) {
            bytes.push_back(static_cast<std::uint8_t>(c));
            continue;
        }
        if (c < 0x80)
            return Fail(ErrorCode::InvalidArgument, CharacterName(c) + " 不能写入文字:文字只由可打印的 ASCII 字符和 GB2312 汉字组成");
        const std::vector<std::uint8_t> pair = Utf32ToCp936(std::u32string_view(&c, 1));
        // Cp936 encodes more characters than GB2312, so a two-byte result is still checked as a
        // GB2312 pair, and a character found only in the larger set is refused.
        if (pair.size() != 2 || !IsGb2312Pair(pair[0], pair[1]))
            return Fail(ErrorCode::InvalidArgument, CharacterName(c) + " 不在 GB2312 中,不能写入文字");
        bytes.insert(bytes.end(), pair.begin(), pair.end());
    }
    return bytes;
}

TextChangePlan PlanTextChanges(ByteView mainCode, const MainCodeTexts& texts, const FontLibrary& font,
                               std::span<const TextChange> changes, bool allowMissing) {
    TextChangePlan plan;
    // Read once, on the first change that needs the library; a failed read is kept and refuses
    // each later change as well.
    std::optional<Result<HeldCharacters>> held;
    std::set<std::int64_t> seen;
    const auto refuse = [&](const TextChange& change, std::string reason) {
        plan.refusals.push_back({change.entry, std::move(reason)});
    };
    for (const TextChange& change : changes) {
        if (!seen.insert(change.moduleOffset).second) {
            refuse(change, "主程序偏移 " + OffsetName(change.moduleOffset) + " 的文字改了不止一次");
            continue;
        }
        auto encoded = EncodeTextGb2312(change.text);
        const MenuText* old = texts.At(change.moduleOffset);
        // A text written before may no longer meet the rule (a translation into ASCII alone):
        // its bytes, zero-delimited, still say it is written.
        if (change.expected && encoded && (!old || *change.expected != old->text)) {
            const auto at = change.moduleOffset;
            const auto n = static_cast<std::int64_t>(encoded->size());
            const auto size = static_cast<std::int64_t>(mainCode.size());
            // The bytes must start the data or follow a zero, and must be followed by a zero,
            // whose presence at + n < size ensures. Example: a text translated to "Open" no longer
            // holds two double-byte characters, so At finds nothing, yet "Open" followed by a zero
            // at that offset marks the change as already written.
            if (at >= 0 && at + n < size && (at == 0 || mainCode[static_cast<std::size_t>(at - 1)] == 0) &&
                mainCode[static_cast<std::size_t>(at + n)] == 0 &&
                std::equal(encoded->begin(), encoded->end(), mainCode.begin() + at)) {
                plan.alreadyWritten.push_back(change.entry);
                continue;
            }
        }
        if (!old) {
            refuse(change, "主程序偏移 " + OffsetName(change.moduleOffset) + " (映像偏移 " +
                               OffsetName(texts.dataStart + change.moduleOffset) + ") 不是一段文字的开头");
            continue;
        }
        if (change.expected && *change.expected != old->text) {
            refuse(change, "映像在此处的文字是「" + old->text + "」,不是「" + *change.expected + "」");
            continue;
        }
        if (!encoded) {
            refuse(change, encoded.error().message);
            continue;
        }
        // The size and conversion checks do not end this change, so one change can collect several
        // reasons; an oversize text is kept out of the writes further down.
        if (static_cast<std::int64_t>(encoded->size()) > old->room)
            refuse(change, "新文字有 " + std::to_string(encoded->size()) + " 字节,超出这段文字的空间 " +
                               std::to_string(old->room) + " 字节");
        if (PrintfConversions(change.text) != PrintfConversions(old->text))
            refuse(change, "新文字的格式符 " + PrintfConversionsText(change.text) + " 与原文的 " +
                               PrintfConversionsText(old->text) + " 不同 (接收机按原文的格式符传入参数)");
        if (!allowMissing) {
            if (!font.located()) {
                refuse(change, "映像中没有找到字库,无法检查新文字的字是否都在字库中");
                plan.missingUnchecked = true;
            } else {
                if (!held) held = HeldCharacters::Read(font, mainCode);
                if (!*held) {
                    refuse(change, (*held).error().message);
                    plan.missingUnchecked = true;
                } else {
                    const std::u32string before = Characters(old->text);
                    std::u32string missing;
                    // Only characters the old text does not contain count as missing, so a change
                    // is refused just for the characters it adds.
                    for (const char32_t c : FindMissingCharacters(**held, Characters(change.text)).missing)
                        if (before.find(c) == std::u32string::npos) missing += c;
                    if (!missing.empty()) {
                        refuse(change, "字库缺少 " + std::to_string(missing.size()) + " 个字: " + Utf32ToUtf8(missing));
                        plan.missingCharacters = true;
                    }
                }
            }
        }
        if (static_cast<std::int64_t>(encoded->size()) > old->room) continue;
        TextWrite write{change.moduleOffset, std::move(*encoded)};
        // Example: room 8 and a new text of 5 bytes leave 3 zero bytes after it; the text's own
        // terminating zero, just past its room, stays as it is.
        write.bytes.resize(static_cast<std::size_t>(old->room), 0);
        plan.writes.push_back(std::move(write));
    }
    // A refused plan keeps no write at all.
    if (plan.Refused()) plan.writes.clear();
    std::sort(plan.writes.begin(), plan.writes.end(),
              [](const TextWrite& a, const TextWrite& b) { return a.moduleOffset < b.moduleOffset; });
    return plan;
}

std::string TextRefusalLine(const TextRefusal& refusal) { return refusal.entry + ": " + refusal.reason; }

}  // namespace zelmor
