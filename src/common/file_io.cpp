#include "common/file_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

namespace zelmor {
namespace {

std::string Describe(const std::filesystem::path& path, int err) {
    return path.string() + ": " + std::strerror(err);
}

// Below this a buffer is left to the allocator as it is.
constexpr std::size_t kLargeBuffer = std::size_t{4} << 20;
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
constexpr std::uintptr_t kSmallPage = 4096;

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
    }
    bytes.resize(size);
}

}  // namespace

Result<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(ErrorCode::Io, "无法打开文件 " + Describe(path, errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int err = errno;
        ::close(fd);
        return Fail(ErrorCode::Io, "无法读取文件 " + Describe(path, err));
    }
    // A regular file's size is known, so the buffer is allocated once and filled by a few
    // large reads; pipes and files whose size is not shown (0) grow as they are read. The
    // file may also change while it is read: the bytes actually read are what counts.
    const std::uint64_t expected = S_ISREG(info.st_mode) && info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    if (expected > kMaxFileBytes) {
        ::close(fd);
        return Fail(ErrorCode::TooLarge, "文件太大: " + path.string());
    }
    std::vector<std::uint8_t> bytes;
    PrepareBuffer(bytes, static_cast<std::size_t>(expected));
    std::size_t filled = 0;
    auto fail_read = [&](int err) {
        ::close(fd);
        return Fail(ErrorCode::Io, "无法读取文件 " + Describe(path, err));
    };
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail_read(errno);
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    // Whatever follows the expected size: the end of the file, or bytes a growing or
    // size-less file still has.
    std::uint8_t chunk[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail_read(errno);
        if (got == 0) break;
        if (bytes.size() + static_cast<std::size_t>(got) > kMaxFileBytes) {
            ::close(fd);
            return Fail(ErrorCode::TooLarge, "文件太大: " + path.string());
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    ::close(fd);
    return bytes;
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

Result<MappedFile> MappedFile::Open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(ErrorCode::Io, "无法打开文件 " + path.string() + ": " + std::strerror(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Fail(ErrorCode::Io, "无法读取文件 " + path.string());
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > kMaxFileBytes) {
        ::close(fd);
        return Fail(ErrorCode::TooLarge, "文件太大: " + path.string());
    }
    if (size == 0) {
        ::close(fd);
        return MappedFile(nullptr, 0);
    }
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    ::close(fd);
    if (data == MAP_FAILED) return Fail(ErrorCode::Io, "无法读取文件 " + path.string() + ": " + std::strerror(errno));
    return MappedFile(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size));
}

MappedFile::MappedFile(MappedFile&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

MappedFile::~MappedFile() {
    if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

}  // namespace zelmor
