#pragma once
// Whole-file reads and writes. Writes go to a temporary file beside the target,
// are flushed to disk and then renamed over it, so a failed or interrupted write
// never leaves a half file and never destroys an older one.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"

namespace zelmor {

// Largest file the tool reads whole (an image's length is a signed 32-bit number).
inline constexpr std::uint64_t kMaxFileBytes = 0x7FFFFFFF;

[[nodiscard]] Result<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path);

[[nodiscard]] Status WriteFileAtomic(const std::filesystem::path& path, ByteView bytes);

// True when both paths name the same existing file (hard links and symlinks included).
[[nodiscard]] bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace zelmor
