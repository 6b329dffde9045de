#pragma once
// CRC-32/MPEG-2: polynomial 0x04C11DB7, most significant bit first, initial value
// 0xFFFFFFFF, no reflection, no final XOR. "123456789" gives 0x0376E6E7.
#include <cstdint>

#include "common/bytes.h"

namespace zelmor {

inline constexpr std::uint32_t kCrcInitial = 0xFFFFFFFFu;

// The CRC of `bytes` (0xFFFFFFFF for none).
[[nodiscard]] std::uint32_t CalcCrc32(ByteView bytes);

// Continues a CRC: feeding a range in pieces gives the same result as one call.
[[nodiscard]] std::uint32_t UpdateCrc32(std::uint32_t crc, ByteView bytes);

}  // namespace zelmor
