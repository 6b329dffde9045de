#pragma once
// Code page 936 and GB2312 membership as tables, generated at build time from the build
// machine's iconv (scripts/gen-cp936-tables), so conversion needs no iconv at run time and
// gives the same result in every build.
#include <cstddef>
#include <cstdint>

namespace zelmor::cp936_tables {

// The code point of the two bytes (lead, trail) for lead 0x80..0xFF; U+FFFD where the
// pair is not a character.
extern const char32_t kCp936Decode[128][256];

// A code point from U+0080 and its one or two bytes in code page 936.
struct EncodedChar {
    char32_t codePoint;
    std::uint8_t bytes[2];
    std::uint8_t length;
};
// Every code point from U+0080 that code page 936 holds, in code point order.
extern const EncodedChar kCp936Encode[];
extern const std::size_t kCp936EncodeCount;

// A bit per trail byte 0xA1..0xFE (bit trail - 0xA1, in two words) for each lead byte
// 0xA1..0xFE: set where the pair is a character of GB2312.
extern const std::uint64_t kGb2312Rows[94][2];

}  // namespace zelmor::cp936_tables
