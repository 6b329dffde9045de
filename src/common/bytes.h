#pragma once
// Checked access to byte buffers. Every read or write of image bytes goes through
// these helpers, which know the buffer's end and never touch memory past it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace zelmor {

using ByteView = std::span<const std::uint8_t>;
using MutableByteView = std::span<std::uint8_t>;

// True when [offset, offset + length) lies inside a buffer of `size` bytes.
// Works for any signed or unsigned inputs without overflow.
[[nodiscard]] constexpr bool RangeFits(std::int64_t size, std::int64_t offset, std::int64_t length) {
    return size >= 0 && offset >= 0 && length >= 0 && offset <= size && length <= size - offset;
}

// The sub-range [offset, offset + length) or nothing when it does not fit.
[[nodiscard]] inline std::optional<ByteView> SubRange(ByteView bytes, std::int64_t offset, std::int64_t length) {
    if (!RangeFits(static_cast<std::int64_t>(bytes.size()), offset, length)) return std::nullopt;
    return bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
}
[[nodiscard]] inline std::optional<MutableByteView> SubRange(MutableByteView bytes, std::int64_t offset,
                                                             std::int64_t length) {
    if (!RangeFits(static_cast<std::int64_t>(bytes.size()), offset, length)) return std::nullopt;
    return bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
}

// Big-endian 32-bit read; nothing when the four bytes are not all inside.
[[nodiscard]] inline std::optional<std::uint32_t> ReadBE32(ByteView bytes, std::int64_t position) {
    if (!RangeFits(static_cast<std::int64_t>(bytes.size()), position, 4)) return std::nullopt;
    const auto* p = bytes.data() + position;
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Big-endian 32-bit store; false (and nothing written) when it would not fit.
[[nodiscard]] inline bool WriteBE32(MutableByteView bytes, std::int64_t position, std::uint32_t value) {
    if (!RangeFits(static_cast<std::int64_t>(bytes.size()), position, 4)) return false;
    auto* p = bytes.data() + position;
    p[0] = static_cast<std::uint8_t>(value >> 24);
    p[1] = static_cast<std::uint8_t>(value >> 16);
    p[2] = static_cast<std::uint8_t>(value >> 8);
    p[3] = static_cast<std::uint8_t>(value);
    return true;
}

[[nodiscard]] inline std::optional<std::uint16_t> ReadLE16(ByteView bytes, std::int64_t position) {
    if (!RangeFits(static_cast<std::int64_t>(bytes.size()), position, 2)) return std::nullopt;
    const auto* p = bytes.data() + position;
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

[[nodiscard]] inline bool WriteLE16(MutableByteView bytes, std::int64_t position, std::uint16_t value) {
    if (!RangeFits(static_cast<std::int64_t>(bytes.size()), position, 2)) return false;
    bytes[static_cast<std::size_t>(position)] = static_cast<std::uint8_t>(value);
    bytes[static_cast<std::size_t>(position) + 1] = static_cast<std::uint8_t>(value >> 8);
    return true;
}

[[nodiscard]] inline std::optional<std::uint32_t> ReadLE32(ByteView bytes, std::int64_t position) {
    if (!RangeFits(static_cast<std::int64_t>(bytes.size()), position, 4)) return std::nullopt;
    const auto* p = bytes.data() + position;
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

[[nodiscard]] inline bool WriteLE32(MutableByteView bytes, std::int64_t position, std::uint32_t value) {
    if (!RangeFits(static_cast<std::int64_t>(bytes.size()), position, 4)) return false;
    auto* p = bytes.data() + position;
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
    p[2] = static_cast<std::uint8_t>(value >> 16);
    p[3] = static_cast<std::uint8_t>(value >> 24);
    return true;
}

}  // namespace zelmor
