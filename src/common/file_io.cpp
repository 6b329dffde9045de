#include "common/file_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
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

Status WriteFileAtomic(const std::filesystem::path& path, ByteView bytes, const WrittenFileCheck& verify) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::random_device entropy;
    // The temporary name must fit where the target's fits: a target name of up to 255
    // bytes keeps at most kTempStemBytes of it (cut on a UTF-8 character boundary).
    constexpr std::size_t kTempStemBytes = 200;
    std::string stem = path.filename().string();
    if (stem.size() > kTempStemBytes) {
        std::size_t end = kTempStemBytes;
        while (end > 0 && (static_cast<unsigned char>(stem[end]) & 0xC0) == 0x80) --end;
        stem.resize(end);
    }
    std::string temp_name;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp_name = (folder / ("." + stem + ".tmp" + std::to_string(entropy()))).string();
        fd = ::open(temp_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return Fail(ErrorCode::Io, "无法创建文件 " + Describe(path, errno));

    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            ::unlink(temp_name.c_str());
            return Fail(ErrorCode::Io, "无法写入文件 " + Describe(path, err));
        }
        done += static_cast<std::size_t>(put);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp_name.c_str());
        return Fail(ErrorCode::Io, "无法写入文件 " + Describe(path, err));
    }
    if (verify) {
        auto written = ReadWholeFile(temp_name);
        Status checked = written ? verify(*written) : Status(std::unexpected(written.error()));
        if (!checked) {
            ::unlink(temp_name.c_str());
            return Fail(checked.error().code, "保存的文件未通过校验,已删除: " + checked.error().message);
        }
    }
    if (std::rename(temp_name.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp_name.c_str());
        return Fail(ErrorCode::Io, "无法保存文件 " + Describe(path, err));
    }
    return {};
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    const bool same = std::filesystem::equivalent(a, b, ec);
    return !ec && same;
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
