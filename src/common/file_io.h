#pragma once
// Whole-file reads and the one writer every output goes through. Writes go to a
// temporary file beside the target, are flushed to disk and then renamed over it, so a
// failed or interrupted write never leaves a half file and never destroys an older one.
#include <cstdint>
#include <filesystem>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"
#include "common/limits.h"

namespace zelmor {

// The path and the system's reason for the error number `err`, as every file error names them.
[[nodiscard]] inline std::string FileErrorText(const std::filesystem::path& path, int err) {
    return path.string() + ": " + std::strerror(err);
}

// Reads a whole file of at most kMaxFileBytes: a regular file, or a pipe or /proc file
// read to its end. TooLarge past the limit, Io when it cannot be opened or read.
[[nodiscard]] Result<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path);

// Called after each piece of a read with the bytes read so far; the newest piece begins at
// `pieceStart`. Work done here runs while the piece is still in the cache.
using PieceSink = std::function<void(ByteView readSoFar, std::size_t pieceStart)>;

// Reads the whole of an outside input that can hold at most `limit` bytes (and never more
// than kMaxFileBytes) into memory: the file is opened once and read with read(), so what
// the caller works on is one copy that no other process can change or take away. Refuses,
// before reading a byte or allocating, a path that is not a regular file (NotRegularFile:
// a FIFO, a device such as /dev/zero, a folder) and a file larger than the limit (TooLarge;
// the message names the file, its size, `limitName` and the limit). A file that shrinks or
// grows while it is read is refused (Io).
[[nodiscard]] Result<std::vector<std::uint8_t>> ReadInputFile(const std::filesystem::path& path, std::uint64_t limit,
                                                              std::string_view limitName, const PieceSink& sink = {});

// ReadInputFile's size refusal for an input that does not come from a path (a file the
// page's user picked, by its name): TooLarge, with the same message, when `size` passes
// `limit`.
[[nodiscard]] Status CheckInputSize(std::string_view name, std::uint64_t size, std::uint64_t limit,
                                    std::string_view limitName);

// The size of an outside input without reading it; NotRegularFile as ReadInputFile.
[[nodiscard]] Result<std::uint64_t> InputFileSize(const std::filesystem::path& path);

// Called with the bytes read back from the temporary file, before it replaces the target;
// an error keeps the target as it was.
using VerifyWritten = std::function<Status(ByteView written)>;

struct WriteOptions {
    // Files the output must never replace: the operation's inputs (the opened image, an
    // imported file ...), compared as files (device and inode, links followed).
    std::vector<std::filesystem::path> inputs;
    VerifyWritten verify;
};

// Refuses a target that is one of `inputs` (OutputIsInput) or that exists and is not a
// regular file, such as a FIFO, a device or a folder (NotRegularFile); a symlink counts as
// what it points to. The writer checks this itself; callers may ask first to refuse a call
// before doing its work.
[[nodiscard]] Status CheckOutputTarget(const std::filesystem::path& path, std::span<const std::filesystem::path> inputs);

// Writes `bytes` to `path` through a temporary file in the same folder, renamed into place
// after it is flushed (and read back and verified when options.verify is set). Refuses
// what CheckOutputTarget refuses, before anything is written. A replaced file's permission
// bits are kept, and its owner when the process may set it (as root). The temporary file is
// removed on every failure, and on SIGINT, SIGTERM and SIGHUP while the signal's action is
// the default one (the process then ends by the signal as it would have).
[[nodiscard]] Status WriteFileAtomic(const std::filesystem::path& path, ByteView bytes, const WriteOptions& options = {});

// True when both paths name the same existing file (hard links and symlinks included):
// the same device and inode.
[[nodiscard]] bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace zelmor
