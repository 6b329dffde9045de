#include "image/image_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/file_io.h"
#include "image/crc32_mpeg2.h"

namespace zelmor {
namespace {

// Pieces small enough to stay in the cache between the read and the work on them.
constexpr std::size_t kPieceBytes = 256 << 10;
constexpr std::uint8_t kWildcard = 0x3F;

// Follows the chain as far as the bytes read so far allow and runs each module's CRC
// over every piece as it arrives. Only a cache for the walk: a module it does not reach
// or gets wrong is computed by the walk itself.
class CrcAhead {
public:
    explicit CrcAhead(std::int64_t size) : size_(size) {}

    void Feed(ByteView all, std::int64_t available) {
        for (;;) {
            if (!pending_) {
                if (next_ < 0 || next_ + kModuleHeaderSize > available) return;
                const std::int64_t length = static_cast<std::int32_t>(*ReadBE32(all, next_ + kHeaderLengthOffset));
                const std::int64_t nextOffset = static_cast<std::int32_t>(*ReadBE32(all, next_ + kHeaderNextOffset));
                current_ = {next_, length, kCrcInitial};
                covered_ = next_ + kHeaderNameOffset;
                pending_ = length >= 0 && covered_ + length <= size_;
                next_ = nextOffset >= kModuleHeaderSize && next_ + nextOffset < size_ ? next_ + nextOffset : -1;
                if (!pending_) continue;
            }
            const std::int64_t end = current_.start + kHeaderNameOffset + current_.length;
            const std::int64_t until = std::min(end, available);
            if (until > covered_) {
                current_.crc = UpdateCrc32(current_.crc, all.subspan(static_cast<std::size_t>(covered_), static_cast<std::size_t>(until - covered_)));
                covered_ = until;
            }
            if (covered_ < end) return;
            known_.push_back(current_);
            pending_ = false;
        }
    }
    std::vector<KnownCrc> Take() { return std::move(known_); }

private:
    std::int64_t size_;
    std::int64_t next_ = 0;
    bool pending_ = false;
    KnownCrc current_;
    std::int64_t covered_ = 0;
    std::vector<KnownCrc> known_;
};

// The first match of `pattern` at or after `from` that lies wholly inside the first
// `available` bytes; searched piece by piece.
class SearchAhead {
public:
    SearchAhead(ByteView pattern, std::int64_t from) : pattern_(pattern), next_(from) {}

    void Feed(ByteView all, std::int64_t available) {
        const std::int64_t len = static_cast<std::int64_t>(pattern_.size());
        if (found_ >= 0 || len == 0 || next_ < 0) return;
        const std::int64_t last_start = available - len;  // the last start whose match fits
        const std::uint8_t* const base = all.data();
        for (std::int64_t at = next_; at <= last_start; ++at) {
            const void* hit = std::memchr(base + at, pattern_.front(), static_cast<std::size_t>(last_start - at + 1));
            if (!hit) break;
            at = static_cast<const std::uint8_t*>(hit) - base;
            bool match = base[at + len - 1] == pattern_.back();
            for (std::int64_t k = 1; k + 1 < len && match; ++k)
                match = pattern_[static_cast<std::size_t>(k)] == kWildcard || pattern_[static_cast<std::size_t>(k)] == base[at + k];
            if (match) {
                found_ = at;
                return;
            }
        }
        next_ = std::max(next_, last_start + 1);
    }
    [[nodiscard]] std::int64_t Found() const { return found_; }

private:
    ByteView pattern_;
    std::int64_t next_;
    std::int64_t found_ = -1;
};

}  // namespace

Result<ScannedImage> ReadAndWalkImage(const std::filesystem::path& path, ByteView pattern, std::int64_t searchFrom) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(ErrorCode::Io, "无法打开文件 " + path.string() + ": " + std::strerror(errno));
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
                         static_cast<std::uint64_t>(info.st_size) <= kMaxFileBytes;
    ScannedImage scanned;
    std::vector<KnownCrc> known;
    std::int64_t found = -1;
    bool complete = false;
    if (regular) {
        const auto size = static_cast<std::size_t>(info.st_size);
        std::vector<std::uint8_t>& bytes = scanned.image.bytes;
        bytes.resize(size);
        CrcAhead crcs(static_cast<std::int64_t>(size));
        SearchAhead search(pattern, searchFrom);
        std::size_t filled = 0;
        while (filled < size) {
            const ssize_t got = ::read(fd, bytes.data() + filled, std::min(kPieceBytes, size - filled));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            filled += static_cast<std::size_t>(got);
            crcs.Feed(bytes, static_cast<std::int64_t>(filled));
            search.Feed(bytes, static_cast<std::int64_t>(filled));
        }
        std::uint8_t more = 0;
        // A file that changed size while it was read is read again the plain way.
        complete = filled == size && ::read(fd, &more, 1) == 0;
        known = crcs.Take();
        found = search.Found();
    }
    ::close(fd);
    if (!complete) {
        auto bytes = ReadWholeFile(path);
        if (!bytes) return std::unexpected(bytes.error());
        scanned.image.bytes = std::move(*bytes);
        known.clear();
        SearchAhead search(pattern, searchFrom);
        search.Feed(scanned.image.bytes, static_cast<std::int64_t>(scanned.image.bytes.size()));
        found = search.Found();
    }
    scanned.image.path = path;
    if (!HasBootloaderName(scanned.image.bytes)) return Fail(ErrorCode::NotAnImage, "不是固件文件: " + path.string());
    WalkModuleChain(scanned.image.bytes, scanned.table, known);
    scanned.table.mapSearch = found;
    return scanned;
}

}  // namespace zelmor
