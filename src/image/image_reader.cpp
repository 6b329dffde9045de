#include "image/image_reader.h"

#include <algorithm>

#include "common/file_io.h"
#include "image/crc32_mpeg2.h"

namespace zelmor {
namespace {

// One piece as it arrives: where it lies in the file, and the bytes read so far (headers
// and matches may begin before the piece).
struct Piece {
    ByteView readSoFar;
    std::int64_t start = 0;
    [[nodiscard]] std::int64_t End() const { return static_cast<std::int64_t>(readSoFar.size()); }
    [[nodiscard]] ByteView Range(std::int64_t from, std::int64_t until) const {
        return readSoFar.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(until - from));
    }
};

// Follows the chain as far as the bytes read so far allow and runs each module's CRC
// over every piece as it arrives. Only a cache for the walk: a module it does not reach
// or gets wrong is computed by the walk itself.
class CrcAhead {
public:
    void Feed(const Piece& piece) {
        for (;;) {
            if (!pending_) {
                // No more modules than the walk lists: a hostile chain of short steps whose
                // ranges all run to the end would otherwise cost a CRC of the rest per step.
                if (next_ < 0 || seen_ >= kMaxModules || next_ + kModuleHeaderSize > piece.End()) return;
                ++seen_;
                const std::int64_t length = static_cast<std::int32_t>(*ReadBE32(piece.readSoFar, next_ + kHeaderLengthOffset));
                const std::int64_t nextOffset = static_cast<std::int32_t>(*ReadBE32(piece.readSoFar, next_ + kHeaderNextOffset));
                current_ = {next_, length, kCrcInitial};
                covered_ = CrcCoveredRange(next_, length).first;
                // A range or a next module past the file's end never arrives: the walk deals with it.
                pending_ = length >= 0;
                next_ = nextOffset >= kModuleHeaderSize ? next_ + nextOffset : -1;
                if (!pending_) continue;
            }
            const std::int64_t end = CrcCoveredRange(current_.start, current_.length).last;
            // From where the CRC stands (a header's tail, a module behind an overlapping one) to
            // as far as has arrived.
            const std::int64_t until = std::min(end, piece.End());
            if (until > covered_) {
                current_.crc = UpdateCrc32(current_.crc, piece.Range(covered_, until));
                covered_ = until;
            }
            if (covered_ < end) return;
            known_.push_back(current_);
            pending_ = false;
        }
    }
    std::vector<KnownCrc> Take() { return std::move(known_); }

private:
    std::int64_t next_ = 0;
    int seen_ = 0;
    bool pending_ = false;
    KnownCrc current_;
    std::int64_t covered_ = 0;
    std::vector<KnownCrc> known_;
};

}  // namespace

Result<ScannedImage> ReadAndWalkImage(const std::filesystem::path& path, std::uint64_t limit, std::string_view limitName,
                                      const PieceReader& alsoRead) {
    CrcAhead crcs;
    auto bytes = ReadInputFile(path, limit, limitName, [&](ByteView readSoFar, std::size_t pieceStart) {
        const Piece piece{readSoFar, static_cast<std::int64_t>(pieceStart)};
        crcs.Feed(piece);
        if (alsoRead) alsoRead(readSoFar);
    });
    if (!bytes) return unexpected(bytes.error());
    if (auto named = CheckBootloaderName(*bytes, path); !named) return unexpected(named.error());
    ScannedImage scanned;
    scanned.bytes = std::move(*bytes);
    WalkModuleChain(scanned.bytes, scanned.table, crcs.Take());
    return scanned;
}

}  // namespace zelmor
