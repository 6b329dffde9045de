/*
 * Converts text between code page 936 bytes and UTF-8 or UTF-16, always by way of a UTF-32 string.
 * The decoder turns byte pairs into code points through the two-byte decode table, and the encoder
 * finds each code point by binary search in the sorted encode table. Small helpers translate UTF-8
 * and UTF-16 to and from UTF-32. Malformed input is replaced rather than refused, so every call
 * returns a result.
 */
#include "common/cp936.h"

#include <algorithm>

#include "common/cp936_tables.h"

namespace zelmor {
namespace {

// Decodes one UTF-8 sequence at s[i]; advances i. Invalid input yields U+FFFD.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the number of continuation bytes: 0xxxxxxx none, 110xxxxx
    // one, 1110xxxx two, 11110xxx three. Any other lead, including a stray continuation byte, is
    // invalid.
    const int extra = b0 < 0x80 ? 0 : (b0 >> 5) == 6 ? 1 : (b0 >> 4) == 14 ? 2 : (b0 >> 3) == 30 ? 3 : -1;
    // The whole sequence must end inside s; a truncated one consumes only its lead byte.
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = extra == 0 ? b0 : (b0 & (0x3F >> extra));
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            // i stops on the bad byte, so that byte is read again as the start of the next
            // sequence.
            i += static_cast<std::size_t>(k);
            return 0xFFFD;
        }
        // Each continuation byte adds six bits: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        cp = (cp << 6) | (b & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // Three-byte form: for example, U+4E2D becomes E4 B8 AD.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The code page 936 form of a code point from U+0080; null when it has none.
const cp936_tables::EncodedChar* EncodeOne(char32_t cp) {
    const cp936_tables::EncodedChar* first = cp936_tables::kCp936Encode;
    const cp936_tables::EncodedChar* last = first + cp936_tables::kCp936EncodeCount;
    // lower_bound relies on kCp936Encode being sorted by code point, as its declaration states.
    const auto* at = std::lower_bound(first, last, cp, [](const auto& e, char32_t c) { return e.codePoint < c; });
    return at != last && at->codePoint == cp ? at : nullptr;
}

std::u32string DecodeCp936(ByteView cp936) {
    std::u32string out;
    // Each code point takes at least one byte, so the output never holds more code points than the
    // input has bytes.
    out.reserve(cp936.size());
    for (std::size_t i = 0; i < cp936.size();) {
        const std::uint8_t b = cp936[i];
        if (b < 0x80) {
            out += static_cast<char32_t>(b);
            ++i;
            continue;
        }
        if (b == 0x80) {  // the euro sign in code page 936
            out += U'\u20AC';
            ++i;
            continue;
        }
        // A lead byte at the very end has no trail byte and becomes U+FFFD below.
        if (i + 1 < cp936.size()) {
            const char32_t cp = cp936_tables::kCp936Decode[b - 0x80][cp936[i + 1]];
            // For an undefined pair only the lead byte is consumed, so the second byte is decoded
            // again on its own, possibly as ASCII.
            if (cp != 0xFFFD) {
                out += cp;
                i += 2;
                continue;
            }
        }
        out += U'\uFFFD';
        ++i;
    }
    return out;
}

std::vector<std::uint8_t> EncodeCp936(std::u32string_view text) {
    std::vector<std::uint8_t> out;
    // Each code point becomes at most two bytes.
    out.reserve(text.size() * 2);
    for (const char32_t cp : text) {
        if (cp < 0x80) {
            out.push_back(static_cast<std::uint8_t>(cp));
            continue;
        }
        const cp936_tables::EncodedChar* encoded = EncodeOne(cp);
        if (encoded == nullptr) {
            out.push_back('?');
        } else {
            out.insert(out.end(), encoded->bytes, encoded->bytes + encoded->length);
        }
    }
    return out;
}

std::u32string Utf8ToUtf32(std::string_view utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) out += NextCodePoint(utf8, i);
    return out;
}

std::u32string Utf16ToUtf32(std::u16string_view utf16) {
    std::u32string out;
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t u = utf16[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            // A high and a low surrogate combine: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            out += static_cast<char32_t>(0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out += U'\uFFFD';
        } else {
            out += u;
        }
    }
    return out;
}

std::u16string Utf32ToUtf16(std::u32string_view text) {
    std::u16string out;
    for (const char32_t cp : text) {
        if (cp >= 0x10000) {
            // The reverse of the pair decoding above: 0x1F600 splits into D83D and DE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

}  // namespace

std::string Cp936ToUtf8(ByteView cp936) { return Utf32ToUtf8(DecodeCp936(cp936)); }
std::vector<std::uint8_t> Utf8ToCp936(std::string_view utf8) { return EncodeCp936(Utf8ToUtf32(utf8)); }
std::u16string Cp936ToUtf16(ByteView cp936) { return Utf32ToUtf16(DecodeCp936(cp936)); }
std::vector<std::uint8_t> Utf16ToCp936(std::u16string_view utf16) { return EncodeCp936(Utf16ToUtf32(utf16)); }
std::string Utf16ToUtf8(std::u16string_view utf16) { return Utf32ToUtf8(Utf16ToUtf32(utf16)); }
std::vector<std::uint8_t> Utf32ToCp936(std::u32string_view text) { return EncodeCp936(text); }
bool IsGb2312Pair(std::uint8_t lead, std::uint8_t trail) {
    // Both bytes must lie in 0xA1..0xFE, 94 values each, which is the table's row and column
    // range.
    if (lead < 0xA1 || lead > 0xFE || trail < 0xA1 || trail > 0xFE) return false;
    // The trail byte's bit is split across two 64-bit words: trail 0xE2 gives bit 65, which is
    // word 1, bit 1.
    const unsigned bit = trail - 0xA1u;
    return (cp936_tables::kGb2312Rows[lead - 0xA1][bit / 64] >> (bit % 64)) & 1u;
}

std::string Utf32ToUtf8(std::u32string_view text) {
    std::string out;
    for (const char32_t cp : text) AppendUtf8(out, cp);
    return out;
}

}  // namespace zelmor
