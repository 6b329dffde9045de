#pragma once
// The layout of the 128-byte header that opens every module, and the module id.
#include <array>
#include <cstdint>

namespace zelmor {

// Offsets from the module's first byte.
inline constexpr std::int64_t kModuleHeaderSize = 128;
inline constexpr std::int64_t kHeaderLengthOffset = 4;
inline constexpr std::int64_t kHeaderNextOffset = 8;
inline constexpr std::int64_t kHeaderCrcOffset = 12;
inline constexpr std::int64_t kHeaderNameOffset = 16;
inline constexpr std::int64_t kHeaderDateOffset = 48;
inline constexpr std::int64_t kNameBytes = 15;
inline constexpr std::int64_t kDateBytes = 10;
// `length` counts from header offset 16: 112 header bytes plus the data.
inline constexpr std::int64_t kLengthHeaderPart = 112;

using ModuleId = std::array<std::uint8_t, 4>;

}  // namespace zelmor
