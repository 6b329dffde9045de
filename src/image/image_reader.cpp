#include "image/image_reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/file_io.h"
#include "image/crc32_mpeg2.h"

namespace zelmor {
namespace {

// Pieces small enough to stay in the cache between the read and the work on them; the
// one piece buffer is used again and again, as cksum does. It is left uninitialised (the
// reads fill it) and small enough to come from the heap, not from a fresh mapping: every
// page first touched costs a fault.
constexpr std::size_t kPieceBytes = 64 << 10;
constexpr std::uint8_t kWildcard = 0x3F;

// One piece as it arrives: its bytes, where they lie in the file, and the whole file
// for the few bytes that lie before the piece (headers, a match across its start).
struct Piece {
    ByteView bytes;
    std::int64_t start = 0;
    ByteView whole;
    [[nodiscard]] std::int64_t End() const { return start + static_cast<std::int64_t>(bytes.size()); }
};

// Follows the chain as far as the bytes read so far allow and runs each module's CRC
// over every piece as it arrives. Only a cache for the walk: a module it does not reach
// or gets wrong is computed by the walk itself.
class CrcAhead {
public:
    explicit CrcAhead(std::int64_t size) : size_(size) {}

    void Feed(const Piece& piece) {
        for (;;) {
            if (!pending_) {
                if (next_ < 0 || next_ + kModuleHeaderSize > piece.End()) return;
                const std::int64_t length = static_cast<std::int32_t>(*ReadBE32(piece.whole, next_ + kHeaderLengthOffset));
                const std::int64_t nextOffset = static_cast<std::int32_t>(*ReadBE32(piece.whole, next_ + kHeaderNextOffset));
                current_ = {next_, length, kCrcInitial};
                covered_ = next_ + kHeaderNameOffset;
                pending_ = length >= 0 && covered_ + length <= size_;
                next_ = nextOffset >= kModuleHeaderSize && next_ + nextOffset < size_ ? next_ + nextOffset : -1;
                if (!pending_) continue;
            }
            const std::int64_t end = current_.start + kHeaderNameOffset + current_.length;
            // Bytes before the piece (a header's tail, a module behind an overlapping one).
            if (covered_ < piece.start) {
                const std::int64_t until = std::min(end, piece.start);
                current_.crc = UpdateCrc32(current_.crc, piece.whole.subspan(static_cast<std::size_t>(covered_),
                                                                             static_cast<std::size_t>(until - covered_)));
                covered_ = until;
            }
            const std::int64_t until = std::min(end, piece.End());
            if (until > covered_) {
                current_.crc = UpdateCrc32(current_.crc, piece.bytes.subspan(static_cast<std::size_t>(covered_ - piece.start),
                                                                             static_cast<std::size_t>(until - covered_)));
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

// The first match of `pattern` at or after `from`, searched piece by piece; a match that
// starts in one piece and ends in the next is checked when the next arrives, from the
// previous piece's last bytes kept aside: reading them from the mapped file instead would
// fault in a page of it for every piece.
class SearchAhead {
public:
    SearchAhead(ByteView pattern, std::int64_t from) : pattern_(pattern), next_(from) {}

    void Feed(const Piece& piece) {
        const std::int64_t len = static_cast<std::int64_t>(pattern_.size());
        if (found_ >= 0 || len == 0 || next_ < 0) return;
        const std::int64_t last_start = piece.End() - len;  // the last start whose match has arrived
        if (next_ < piece.start && next_ <= last_start) {
            // Starts in the earlier piece: its kept tail, then the head of this one.
            std::vector<std::uint8_t> window(tail_.begin(), tail_.end());
            const auto head = std::min<std::size_t>(piece.bytes.size(), static_cast<std::size_t>(len - 1));
            window.insert(window.end(), piece.bytes.begin(), piece.bytes.begin() + static_cast<std::ptrdiff_t>(head));
            const std::int64_t window_start = piece.start - static_cast<std::int64_t>(tail_.size());
            for (; next_ <= last_start && next_ < piece.start; ++next_) {
                const std::int64_t at = next_ - window_start;
                if (at < 0) continue;  // before what was kept (cannot happen: the tail covers len - 1 bytes)
                if (at + len > static_cast<std::int64_t>(window.size())) break;
                if (Matches(window.data() + at)) {
                    found_ = next_;
                    return;
                }
            }
        }
        const std::uint8_t* const base = piece.bytes.data() - piece.start;  // file offsets inside this piece
        for (std::int64_t at = std::max(next_, piece.start); at <= last_start; ++at) {
            const void* hit = std::memchr(base + at, pattern_.front(), static_cast<std::size_t>(last_start - at + 1));
            if (!hit) break;
            at = static_cast<const std::uint8_t*>(hit) - base;
            if (Matches(base + at)) {
                found_ = at;
                return;
            }
        }
        next_ = std::max(next_, last_start + 1);
        // The last len - 1 bytes (with those kept before when the piece is shorter).
        const auto keep = static_cast<std::size_t>(len - 1);
        if (piece.bytes.size() >= keep) {
            tail_.assign(piece.bytes.end() - static_cast<std::ptrdiff_t>(keep), piece.bytes.end());
        } else {
            tail_.insert(tail_.end(), piece.bytes.begin(), piece.bytes.end());
            if (tail_.size() > keep) tail_.erase(tail_.begin(), tail_.end() - static_cast<std::ptrdiff_t>(keep));
        }
    }
    [[nodiscard]] std::int64_t Found() const { return found_; }

private:
    bool Matches(const std::uint8_t* at) const {
        const std::size_t len = pattern_.size();
        if (at[0] != pattern_.front() || at[len - 1] != pattern_.back()) return false;
        for (std::size_t k = 1; k + 1 < len; ++k)
            if (pattern_[k] != kWildcard && pattern_[k] != at[k]) return false;
        return true;
    }
    ByteView pattern_;
    std::int64_t next_;
    std::int64_t found_ = -1;
    std::vector<std::uint8_t> tail_;  // the last bytes of the pieces before, at most len - 1
};

// The file mapped read-only for the few bytes the walk and the report look at after the
// pass; the pass itself reads with read().
class FileMapping {
public:
    FileMapping(int fd, std::size_t size) : size_(size) {
        void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p != MAP_FAILED) data_ = static_cast<const std::uint8_t*>(p);
    }
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;
    ~FileMapping() {
        if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
    }
    [[nodiscard]] ByteView bytes() const { return data_ ? ByteView(data_, size_) : ByteView(); }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace

Result<ScannedImage> ReadAndWalkImage(const std::filesystem::path& path, std::uint64_t limit, std::string_view limitName,
                                      ByteView pattern, std::int64_t searchFrom) {
    // Anything but a regular file, and a file past the limit, is refused before a byte is read.
    const auto size_before = InputFileSize(path);
    if (!size_before) return std::unexpected(size_before.error());
    if (*size_before > limit)
        if (auto refused = ReadInputFile(path, limit, limitName); !refused) return std::unexpected(refused.error());
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(ErrorCode::Io, "无法打开文件 " + path.string() + ": " + std::strerror(errno));
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
                         static_cast<std::uint64_t>(info.st_size) <= std::min(limit, kMaxFileBytes);
    ScannedImage scanned;
    std::vector<KnownCrc> known;
    std::int64_t found = -1;
    bool complete = false;
    if (regular) {
        const auto size = static_cast<std::size_t>(info.st_size);
        auto mapping = std::make_shared<const FileMapping>(fd, size);
        if (!mapping->bytes().empty()) {
            CrcAhead crcs(static_cast<std::int64_t>(size));
            SearchAhead search(pattern, searchFrom);
            const auto storage = std::make_unique_for_overwrite<std::uint8_t[]>(kPieceBytes);
            const MutableByteView buffer(storage.get(), kPieceBytes);
            std::size_t filled = 0;
            while (filled < size) {
                const ssize_t got = ::read(fd, buffer.data(), std::min(kPieceBytes, size - filled));
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) break;
                const Piece piece{ByteView(buffer).first(static_cast<std::size_t>(got)), static_cast<std::int64_t>(filled),
                                  mapping->bytes()};
                filled += static_cast<std::size_t>(got);
                crcs.Feed(piece);
                search.Feed(piece);
            }
            std::uint8_t more = 0;
            // A file that changed size while it was read is read again the plain way.
            complete = filled == size && ::read(fd, &more, 1) == 0;
            known = crcs.Take();
            found = search.Found();
            scanned.bytes = mapping->bytes();
            scanned.storage = std::move(mapping);
        }
    }
    ::close(fd);
    if (!complete) {
        auto bytes = ReadInputFile(path, limit, limitName);
        if (!bytes) return std::unexpected(bytes.error());
        auto owned = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
        scanned.bytes = ByteView(*owned);
        scanned.storage = owned;
        known.clear();
        SearchAhead search(pattern, searchFrom);
        search.Feed(Piece{scanned.bytes, 0, scanned.bytes});
        found = search.Found();
    }
    if (auto named = CheckBootloaderName(scanned.bytes, path); !named) return std::unexpected(named.error());
    WalkModuleChain(scanned.bytes, scanned.table, known);
    scanned.table.mapSearch = found;
    return scanned;
}

}  // namespace zelmor
