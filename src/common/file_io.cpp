#include "common/file_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <string>
#include <utility>

namespace zelmor {
namespace {

// Below this a buffer is left to the allocator as it is.
constexpr std::size_t kLargeBuffer = std::size_t{4} << 20;
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
constexpr std::uintptr_t kSmallPage = 4096;
#ifdef MADV_COLLAPSE
constexpr int kCollapse = MADV_COLLAPSE;
#else
constexpr int kCollapse = 25;  // the kernel's number for it, where the C library predates it
#endif

// Sizes `bytes` to `size` zero bytes. A fresh multi-megabyte buffer costs more in page faults
// (one per 4 KiB) than its contents take to copy, so large buffers ask the kernel for 2 MiB
// pages where it offers them. The request is rounded so the allocator's own mapping is a
// whole number of 2 MiB pages, which the kernel then places on a 2 MiB boundary. All of it
// is a hint: where it is refused, the buffer is simply made of small pages.
void PrepareBuffer(std::vector<std::uint8_t>& bytes, std::size_t size) {
    if (size >= kLargeBuffer) {
        const std::size_t rounded = (size + 64 + kHugePage - 1) / kHugePage * kHugePage - 64;
        bytes.reserve(rounded);
        // The advice covers whole small pages, from the one holding the first byte (shared
        // only with the allocator's own bookkeeping of this block) to the end of the block.
        const auto begin = reinterpret_cast<std::uintptr_t>(bytes.data());
        const std::uintptr_t first = begin & ~(kSmallPage - 1);
        const std::uintptr_t last = (begin + rounded) & ~(kSmallPage - 1);
        (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
        // The allocator has already written its bookkeeping into the first small page, so
        // that first 2 MiB would fault in as 512 small pages; collapsing it now makes it one
        // large page too (kernels without the request leave it as it is).
        const std::uintptr_t head = begin & ~(kHugePage - 1);
        if (head >= first && head + kHugePage <= last) (void)::madvise(reinterpret_cast<void*>(head), kHugePage, kCollapse);
    }
    bytes.resize(size);
}

}  // namespace

namespace {

// A file descriptor closed when it goes out of scope.
struct OpenFile {
    int fd = -1;
    struct stat info {};
    OpenFile() = default;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens `path` for reading and reads its status. An input that must be a regular file is
// refused before it is opened (opening a device or a FIFO may wait or act), and opened
// without waiting in case it was swapped for one in between.
enum class Accepts { AnyFile, RegularFileOnly };
Status OpenForReading(const std::filesystem::path& path, OpenFile& file, Accepts accepts) {
    const bool regular_only = accepts == Accepts::RegularFileOnly;
    const auto not_regular = [&] { return Fail(ErrorCode::NotRegularFile, "不是普通文件,不会读取它: " + path.string()); };
    struct stat before {};
    if (regular_only && ::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) return not_regular();
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (regular_only ? O_NONBLOCK : 0));
    if (file.fd < 0) return Fail(ErrorCode::Io, "无法打开文件 " + FileErrorText(path, errno));
    if (::fstat(file.fd, &file.info) != 0) return Fail(ErrorCode::Io, "无法读取文件 " + FileErrorText(path, errno));
    if (regular_only && !S_ISREG(file.info.st_mode)) return not_regular();
    // Reads of a pipe wait for their bytes again.
    const int flags = ::fcntl(file.fd, F_GETFL);
    if (flags >= 0) (void)::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK);
    return {};
}

Error TooLargeError(const std::filesystem::path& path, std::uint64_t size, std::uint64_t limit, std::string_view limitName) {
    return Error{ErrorCode::TooLarge, "文件太大: " + path.string() + " (" + std::to_string(size) + " 字节), " +
                                          std::string(limitName) + "最多 " + std::to_string(limit) + " 字节"};
}

// Pieces of a large read: each is handed to the caller's sink while it is still in the
// cache, and a read() of this size keeps the kernel's copy within the cache as well.
constexpr std::size_t kReadPieceBytes = std::size_t{128} << 10;

Error ChangedWhileReadError(const std::filesystem::path& path) {
    return Error{ErrorCode::Io, "文件在读取时被改动: " + path.string()};
}

// Reads what is left of `file`, at most `limit` bytes. A regular file's size is known, so
// the buffer is allocated once and filled by large reads; pipes and files whose size is not
// shown (0) grow as they are read. A regular file that shrinks or grows while it is read is
// refused when `fixedSize` is set; otherwise the bytes actually read are what counts.
Result<std::vector<std::uint8_t>> ReadOpenFile(const OpenFile& file, const std::filesystem::path& path,
                                               std::uint64_t limit, std::string_view limitName, bool fixedSize,
                                               const PieceSink& sink = {}) {
    const std::uint64_t expected =
        S_ISREG(file.info.st_mode) && file.info.st_size > 0 ? static_cast<std::uint64_t>(file.info.st_size) : 0;
    if (expected > limit) return unexpected(TooLargeError(path, expected, limit, limitName));
    std::vector<std::uint8_t> bytes;
    PrepareBuffer(bytes, static_cast<std::size_t>(expected));
    std::size_t filled = 0;
    const auto fail_read = [&](int err) { return Fail(ErrorCode::Io, "无法读取文件 " + FileErrorText(path, err)); };
    while (filled < bytes.size()) {
        const std::size_t want = std::min(kReadPieceBytes, bytes.size() - filled);
        const ssize_t got = ::read(file.fd, bytes.data() + filled, want);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail_read(errno);
        if (got == 0) break;
        if (sink) sink(ByteView(bytes.data(), filled + static_cast<std::size_t>(got)), filled);
        filled += static_cast<std::size_t>(got);
    }
    if (fixedSize && filled < bytes.size()) return unexpected(ChangedWhileReadError(path));
    bytes.resize(filled);
    // Whatever follows the expected size: the end of the file, or bytes a growing or
    // size-less file still has.
    std::uint8_t chunk[1 << 16];
    for (;;) {
        const ssize_t got = ::read(file.fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail_read(errno);
        if (got == 0) break;
        if (fixedSize && expected > 0) return unexpected(ChangedWhileReadError(path));
        if (bytes.size() + static_cast<std::size_t>(got) > limit)
            return unexpected(TooLargeError(path, bytes.size() + static_cast<std::size_t>(got), limit, limitName));
        const std::size_t at = bytes.size();
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (sink) sink(ByteView(bytes), at);
    }
    return bytes;
}

}  // namespace

Status CheckInputSize(std::string_view name, std::uint64_t size, std::uint64_t limit, std::string_view limitName) {
    if (size > limit) return unexpected(TooLargeError(std::filesystem::path(name), size, limit, limitName));
    return {};
}

Result<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path) {
    OpenFile file;
    if (auto opened = OpenForReading(path, file, Accepts::AnyFile); !opened) return unexpected(opened.error());
    return ReadOpenFile(file, path, kMaxFileBytes, "一个文件", false);
}

Result<std::uint64_t> InputFileSize(const std::filesystem::path& path) {
    OpenFile file;
    if (auto opened = OpenForReading(path, file, Accepts::RegularFileOnly); !opened) return unexpected(opened.error());
    return static_cast<std::uint64_t>(file.info.st_size);
}

Result<std::vector<std::uint8_t>> ReadInputFile(const std::filesystem::path& path, std::uint64_t limit,
                                                std::string_view limitName, const PieceSink& sink) {
    OpenFile file;
    if (auto opened = OpenForReading(path, file, Accepts::RegularFileOnly); !opened) return unexpected(opened.error());
    return ReadOpenFile(file, path, std::min(limit, kMaxFileBytes), limitName, true, sink);
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

}  // namespace zelmor
