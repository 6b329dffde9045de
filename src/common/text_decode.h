#pragma once
// A text as a user hands it over (a file, a command-line word, a pasted line): UTF-8 (a
// leading byte order mark skipped), UTF-16 with a byte order mark in either byte order
// (a surrogate pair is one character), or else code page 936.
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/error.h"

namespace zelmor {

enum class TextEncoding { Utf8, Utf16LittleEndian, Utf16BigEndian, Cp936 };

struct DecodedText {
    std::u32string characters;  // the byte order mark left out
    TextEncoding encoding = TextEncoding::Utf8;
};

// FF FE or FE FF in front: UTF-16 in that byte order; else valid UTF-8 (with or without
// EF BB BF in front); else code page 936. Fails with CorruptData, naming the place, for
// UTF-16 of an odd length or with a lone surrogate, and for bytes that are neither UTF-8
// nor code page 936 (a byte that starts no code page 936 character).
[[nodiscard]] Result<DecodedText> DecodeText(ByteView bytes);

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
[[nodiscard]] bool IsValidUtf8(ByteView text);

}  // namespace zelmor
