#pragma once
// A text against the firmware's font library: which of its characters the library holds
// (is among the charCount code table entries; the GB2312 map is not consulted), which it
// lacks, and which no library import can take because they lie outside GB2312.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"
#include "common/json.h"
#include "font/font_library.h"

namespace zelmor {

// The code table as a lookup: for each code point the index of its first entry.
class HeldCharacters {
public:
    // Fails (NotFound) when no library is located, (OutOfRange) when the code table does
    // not lie inside `mainCode`.
    [[nodiscard]] static Result<HeldCharacters> Read(const FontLibrary& library, ByteView mainCode);

    // The code table index of `character`, or -1 when the library does not hold it.
    [[nodiscard]] std::int32_t IndexOf(char32_t character) const {
        return character < index_.size() ? index_[character] : -1;
    }
    [[nodiscard]] bool Holds(char32_t character) const { return IndexOf(character) >= 0; }

private:
    std::vector<std::int32_t> index_;  // 65536 entries
};

// Whitespace beyond ASCII (no-break and ideographic spaces, the general punctuation spaces).
[[nodiscard]] bool IsNonAsciiWhitespace(char32_t character);
// Looked up in the library: neither ASCII (the receiver draws it with another font) nor whitespace.
[[nodiscard]] inline bool IsLookedUp(char32_t character) {
    return character >= 0x80 && !IsNonAsciiWhitespace(character);
}
// The character's code page 936 form is two bytes, lead A1..F7 and trail A1..FE.
[[nodiscard]] bool IsGb2312Character(char32_t character);

struct MissingCharacters {
    std::int64_t characters = 0;  // distinct characters looked up
    std::u32string missing;       // not held, in GB2312; each once, in order of first appearance
    std::u32string notGb2312;     // not held, outside GB2312; likewise

    [[nodiscard]] bool Complete() const { return missing.empty() && notGb2312.empty(); }
};

[[nodiscard]] MissingCharacters FindMissingCharacters(const HeldCharacters& held, std::u32string_view text);

// {"characters": N, "missing": [...], "notGb2312": [...]}, each character a string.
[[nodiscard]] Json MissingCharactersJson(const MissingCharacters& report);
// "缺少 3 个字: 丐丑丒" (the characters after the colon only when there are some).
[[nodiscard]] std::string MissingCountText(std::size_t count, std::u32string_view characters);
// One line of the characters a library lacks: those in GB2312 counted as MissingCountText
// counts them, then those outside GB2312 apart ("缺少 1 个字: 丐; 不在 GB2312 中: €").
[[nodiscard]] std::string MissingLineText(std::u32string_view missing);
// The report's lines: the number looked up, the missing, and the ones outside GB2312.
[[nodiscard]] std::string MissingCharactersText(const MissingCharacters& report);

}  // namespace zelmor
