/*
 * Finds the first place a byte pattern occurs in a buffer, letting inner pattern bytes equal to
 * kPatternWildcard match anything; memchr jumps straight to each candidate start.
 */
#include "common/byte_pattern.h"

#include <algorithm>
#include <cstring>

namespace zelmor {

std::int64_t FindPattern(ByteView bytes, ByteView pattern, std::int64_t startAt) {
    const std::int64_t size = static_cast<std::int64_t>(bytes.size());
    const std::int64_t len = static_cast<std::int64_t>(pattern.size());
    if (len == 0 || startAt < 0 || len > size) return -1;
    const std::uint8_t first = pattern.front();
    const std::uint8_t last = pattern.back();
    // Candidates come from memchr on the first byte, which is never a wildcard.
    const std::uint8_t* const base = bytes.data();
    const std::uint8_t* const end = base + (size - len) + 1;  // one past the last possible start
    // Clamping startAt to one past the last possible start makes a start beyond it end the loop at
    // once, instead of forming a pointer past the buffer.
    for (const std::uint8_t* at = base + std::min(startAt, size - len + 1); at < end; ++at) {
        at = static_cast<const std::uint8_t*>(std::memchr(at, first, static_cast<std::size_t>(end - at)));
        if (!at) break;
        // The last byte is checked before the inner ones as a cheap reject. For a one- or two-byte
        // pattern the inner loop below never runs.
        if (at[len - 1] != last) continue;
        bool match = true;
        // Example: the pattern 12 3F 34 matches the bytes 12 AA 34.
        for (std::int64_t k = 1; k + 1 < len && match; ++k)
            match = pattern[static_cast<std::size_t>(k)] == kPatternWildcard || pattern[static_cast<std::size_t>(k)] == at[k];
        if (match) return at - base;
    }
    return -1;
}

}  // namespace zelmor
