#pragma once
// The one byte-pattern matcher with an inner wildcard, used by the font locator and by the
// search a reader makes while an image comes in.
#include <cstdint>

#include "common/bytes.h"

namespace zelmor {

// An inner pattern byte of this value matches any byte.
inline constexpr std::uint8_t kPatternWildcard = 0x3F;

// Offset of the first match at or after `startAt`, or -1. Inner pattern bytes of value
// 0x3F match any byte; the first and last pattern bytes always match exactly. An empty
// pattern or a negative `startAt` finds nothing.
[[nodiscard]] std::int64_t FindPattern(ByteView bytes, ByteView pattern, std::int64_t startAt);

}  // namespace zelmor
