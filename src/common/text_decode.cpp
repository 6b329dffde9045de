#include "common/text_decode.h"

#include "common/cp936.h"

namespace zelmor {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one well-formed UTF-8 sequence at text[i] and advances i; false when none starts there.
bool NextUtf8(ByteView text, std::size_t& i, char32_t& out) {
    const std::uint8_t b0 = text[i];
    int extra = 0;
    char32_t cp = 0;
    char32_t least = 0;
    if (b0 < 0x80) {
        out = b0;
        ++i;
        return true;
    } else if ((b0 & 0xE0) == 0xC0) {
        extra = 1, cp = b0 & 0x1F, least = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, cp = b0 & 0x0F, least = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, cp = b0 & 0x07, least = 0x10000;
    } else {
        return false;
    }
    if (text.size() - i <= static_cast<std::size_t>(extra)) return false;
    for (int k = 1; k <= extra; ++k) {
        const std::uint8_t b = text[i + static_cast<std::size_t>(k)];
        if ((b & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    out = cp;
    i += static_cast<std::size_t>(extra) + 1;
    return true;
}

Result<DecodedText> DecodeUtf16(ByteView bytes, bool littleEndian) {
    DecodedText out;
    out.encoding = littleEndian ? TextEncoding::Utf16LittleEndian : TextEncoding::Utf16BigEndian;
    if (bytes.size() % 2 != 0) return Fail(ErrorCode::CorruptData, "UTF-16 文本的字节数是奇数");
    const auto unit = [&](std::size_t k) -> char32_t {
        const std::uint8_t a = bytes[2 * k];
        const std::uint8_t b = bytes[2 * k + 1];
        return littleEndian ? static_cast<char32_t>(a | b << 8) : static_cast<char32_t>(a << 8 | b);
    };
    const std::size_t units = bytes.size() / 2;
    out.characters.reserve(units);
    for (std::size_t k = 1; k < units; ++k) {  // unit 0 is the byte order mark
        const char32_t u = unit(k);
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units && unit(k + 1) >= 0xDC00 && unit(k + 1) <= 0xDFFF) {
            out.characters += static_cast<char32_t>(0x10000 + ((u - 0xD800) << 10) + (unit(k + 1) - 0xDC00));
            ++k;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            return Fail(ErrorCode::CorruptData, "UTF-16 文本在第 " + std::to_string(2 * k) + " 字节处有不成对的代理项");
        } else {
            out.characters += u;
        }
    }
    return out;
}

}  // namespace

bool IsValidUtf8(ByteView text) {
    char32_t cp = 0;
    for (std::size_t i = 0; i < text.size();)
        if (!NextUtf8(text, i, cp)) return false;
    return true;
}

Result<DecodedText> DecodeText(ByteView bytes) {
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return DecodeUtf16(bytes, true);
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return DecodeUtf16(bytes, false);
    DecodedText out;
    if (IsValidUtf8(bytes)) {
        std::size_t i = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
        out.characters.reserve(bytes.size() - i);
        char32_t cp = 0;
        while (i < bytes.size() && NextUtf8(bytes, i, cp)) out.characters += cp;
        return out;
    }
    // Code page 936 has no U+FFFD of its own: one in the decoded text marks bytes that are no character.
    out.encoding = TextEncoding::Cp936;
    const std::u16string units = Cp936ToUtf16(bytes);
    out.characters.reserve(units.size());
    std::size_t at = 0;
    for (const char16_t u : units) {
        if (u == kReplacement)
            return Fail(ErrorCode::CorruptData,
                        "文本既不是 UTF-8, 也不是代码页 936 (GBK) 文本: 第 " + std::to_string(at) + " 字节不是字符");
        out.characters += u;
        at += u < 0x80 ? 1 : u == 0x20AC ? 1 : 2;
    }
    return out;
}

}  // namespace zelmor
