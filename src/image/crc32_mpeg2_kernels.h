#pragma once
// The two ways the CRC-32/MPEG-2 register is advanced, exposed so tests can hold each
// against the bitwise definition on any machine. Everyone else calls UpdateCrc32.
#include <cstdint>

#include "common/bytes.h"

namespace zelmor::crc32_kernels {

// Slicing-by-8 tables: portable, about 2 GB/s.
[[nodiscard]] std::uint32_t UpdateWithTables(std::uint32_t crc, ByteView bytes);

// True when this processor can run UpdateWithFolding (carry-less multiply and byte shuffles).
[[nodiscard]] bool FoldingAvailable();

// Carry-less multiplication folding, 64 bytes a step; only when FoldingAvailable().
// Short inputs and the last few bytes go through the tables.
[[nodiscard]] std::uint32_t UpdateWithFolding(std::uint32_t crc, ByteView bytes);

}  // namespace zelmor::crc32_kernels
