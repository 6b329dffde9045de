#pragma once
// Code page 936 (GBK, as Windows converts it) to and from UTF-8 and UTF-16.
// Conversions never fail: like the Windows converter, a character without a
// code page 936 form becomes one "?" and conversion goes on; undecodable bytes
// become U+FFFD when decoding.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"

namespace zelmor {

[[nodiscard]] std::string Cp936ToUtf8(ByteView cp936);
[[nodiscard]] std::vector<std::uint8_t> Utf8ToCp936(std::string_view utf8);
[[nodiscard]] std::u16string Cp936ToUtf16(ByteView cp936);
[[nodiscard]] std::vector<std::uint8_t> Utf16ToCp936(std::u16string_view utf16);
[[nodiscard]] std::string Utf16ToUtf8(std::u16string_view utf16);
[[nodiscard]] std::string Utf32ToUtf8(std::u32string_view text);
[[nodiscard]] std::vector<std::uint8_t> Utf32ToCp936(std::u32string_view text);

// Length in bytes of the code page 936 character that starts with `lead`: 2 for a
// lead byte 0x81..0xFE, else 1.
// True when the two bytes are a character of GB2312 (its EUC form: both bytes 0xA1..0xFE,
// and a character the standard defines), the subset of code page 936 the receiver's font
// library holds.
[[nodiscard]] bool IsGb2312Pair(std::uint8_t lead, std::uint8_t trail);

[[nodiscard]] constexpr int Cp936CharLength(std::uint8_t lead) { return (lead >= 0x81 && lead <= 0xFE) ? 2 : 1; }

}  // namespace zelmor
