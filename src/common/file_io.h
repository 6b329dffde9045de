#pragma once
// Whole-file reads and writes. Writes go to a temporary file beside the target,
// are flushed to disk and then renamed over it, so a failed or interrupted write
// never leaves a half file and never destroys an older one.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"

namespace zelmor {

// Largest file the tool reads whole (an image's length is a signed 32-bit number).
inline constexpr std::uint64_t kMaxFileBytes = 0x7FFFFFFF;

[[nodiscard]] Result<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path);

// Called with the bytes read back from the temporary file before it is renamed into
// place; an error removes the temporary file and is returned.
using WrittenFileCheck = std::function<Status(ByteView written)>;

[[nodiscard]] Status WriteFileAtomic(const std::filesystem::path& path, ByteView bytes, const WrittenFileCheck& verify = {});

// A whole file mapped read-only, for reports that only read: no copy is made. The
// mapping is private, so later writes to the file by others are not seen after the
// pages were read; a file of 0 bytes gives an empty view.
class MappedFile {
public:
    [[nodiscard]] static Result<MappedFile> Open(const std::filesystem::path& path);
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();
    [[nodiscard]] ByteView bytes() const { return {data_, size_}; }

private:
    MappedFile(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// True when both paths name the same existing file (hard links and symlinks included).
[[nodiscard]] bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace zelmor
