#pragma once
// SHA-256 of a byte range (nettle), as 64 lower-case hex digits.
#include <string>

#include "common/bytes.h"
#include "common/error.h"

namespace zelmor {

inline constexpr std::size_t kSha256HexDigits = 64;

// Fails only when the library cannot be loaded.
[[nodiscard]] Result<std::string> Sha256Hex(ByteView bytes);

// Whether `text` is 64 lower-case hex digits.
[[nodiscard]] bool IsSha256Hex(const std::string& text);

}  // namespace zelmor
