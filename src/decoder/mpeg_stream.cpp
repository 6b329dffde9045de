/*
 * Scans MPEG video input by its 00 00 01 start codes without decoding any picture.
 * UnwrapProgramStream strips program-stream pack and packet headers and joins the video packets'
 * payloads in order. ScanToFirstPicture then walks that elementary stream: it reads the size and
 * colour matrix from the sequence header and its extensions and marks where the first picture
 * begins and ends. Both depend on FindStartCode, and BitReader reads the header fields.
 */
#include "decoder/mpeg_stream.h"

#include <algorithm>

namespace zelmor::mpeg {
namespace {

constexpr std::uint8_t kPictureCode = 0x00;
constexpr std::uint8_t kLastSliceCode = 0xAF;
constexpr std::uint8_t kSequenceHeaderCode = 0xB3;
constexpr std::uint8_t kExtensionCode = 0xB5;
constexpr std::uint8_t kSequenceEndCode = 0xB7;
constexpr std::uint8_t kPackCode = 0xBA;
constexpr std::uint8_t kProgramEndCode = 0xB9;
constexpr std::uint8_t kVideoPacketCode = 0xE0;

// Bits of a byte range read from a bit position; 0 for bits past the end.
class BitReader {
public:
    BitReader(ByteView bytes, std::size_t byteOffset) : bytes_(bytes), bit_(byteOffset * 8) {}
    // Reads the most significant bit first. A read past the end yields zero bits but still
    // advances, so callers test Has before trusting a field.
    std::uint32_t Get(int count) {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i, ++bit_) {
            const std::size_t at = bit_ / 8;
            const std::uint32_t bit = at < bytes_.size() ? (bytes_[at] >> (7 - bit_ % 8)) & 1u : 0u;
            value = (value << 1) | bit;
        }
        return value;
    }
    bool Has(std::size_t bits) const { return bit_ + bits <= bytes_.size() * 8; }

private:
    ByteView bytes_;
    std::size_t bit_;
};

}  // namespace

// A linear scan; an empty range, or a `from` within the last two bytes, finds nothing. Example: in
// 00 00 00 01 the match is at the second byte.
std::optional<std::size_t> FindStartCode(ByteView bytes, std::size_t from) {
    for (std::size_t i = from; i + 3 <= bytes.size(); ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) return i;
    return std::nullopt;
}

std::vector<std::uint8_t> UnwrapProgramStream(ByteView bytes) {
    std::vector<std::uint8_t> video;
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (auto found = FindStartCode(bytes, i)) {
        i = *found;
        if (i + 4 > n) break;
        const std::uint8_t code = bytes[i + 3];
        if (code == kProgramEndCode) break;
        if (code == kPackCode) {
            if (i + 5 > n) break;
            // A pack header whose first byte after the code begins with bits 01 takes 14 bytes,
            // plus up to 7 stuffing bytes counted in the low three bits of its last byte; any
            // other pack header is taken as 12 bytes.
            if ((bytes[i + 4] >> 6) == 0b01) {  // the later pack header with its stuffing
                if (i + 14 > n) break;
                i += 14 + (bytes[i + 13] & 7);
            } else {
                i += 12;
            }
            continue;
        }
        // Codes below BB, including video start codes met outside a packet, are stepped over by
        // three bytes. The system header (BB) and every stream's packets carry a 16-bit length and
        // are skipped whole.
        if (code < 0xBB) {  // not a packet: look for the next start code
            i += 3;
            continue;
        }
        if (i + 6 > n) break;
        // Example: length bytes 07 D0 give 2000, so the packet ends 2006 bytes after its start
        // code, or at the input's end if that comes first.
        const std::size_t length = (std::size_t{bytes[i + 4]} << 8) | bytes[i + 5];
        const std::size_t end = std::min(n, i + 6 + length);
        if (code == kVideoPacketCode) {
            std::size_t p = i + 6;
            if (p < end && (bytes[p] & 0xC0) == 0x80) {  // later PES header: flags and header length
                p = p + 3 <= end ? p + 3 + bytes[p + 2] : end;
            } else {
                while (p < end && bytes[p] == 0xFF) ++p;
                if (p < end && (bytes[p] & 0xC0) == 0x40) p += 2;  // buffer scale and size
                if (p < end) {
                    if ((bytes[p] & 0xF0) == 0x20) p += 5;
                    else if ((bytes[p] & 0xF0) == 0x30) p += 10;
                    else if (bytes[p] == 0x0F) p += 1;
                }
            }
            // A header that runs past the packet's end leaves no payload to copy.
            if (p < end) video.insert(video.end(), bytes.begin() + static_cast<std::ptrdiff_t>(p),
                                      bytes.begin() + static_cast<std::ptrdiff_t>(end));
        }
        i = end;
    }
    return video;
}

std::optional<VideoHeaders> ScanToFirstPicture(ByteView video) {
    VideoHeaders headers;
    bool haveSequence = false;
    std::size_t i = 0;
    while (auto found = FindStartCode(video, i)) {
        i = *found;
        if (i + 4 > video.size()) return std::nullopt;
        const std::uint8_t code = video[i + 3];
        if (code == kSequenceEndCode) return std::nullopt;
        // A later sequence header replaces the size and start position of an earlier one, so the
        // last one before the picture wins.
        if (code == kSequenceHeaderCode) {
            BitReader r(video, i + 4);
            if (!r.Has(24)) return std::nullopt;
            headers.width = static_cast<std::int32_t>(r.Get(12));
            headers.height = static_cast<std::int32_t>(r.Get(12));
            headers.sequenceStart = i;
            haveSequence = true;
        } else if (code == kExtensionCode && haveSequence) {
            BitReader r(video, i + 4);
            const std::uint32_t id = r.Get(4);
            // Skips the eight profile and level bits, the progressive bit and the two
            // chroma-format bits; the two extension bits then sit above the 12-bit sizes. Example:
            // width 720 with extension bits 01 becomes 4816.
            if (id == 1 && r.Has(4 + 8 + 1 + 2 + 4)) {  // sequence extension: the size's high bits
                r.Get(8 + 1 + 2);
                headers.width |= static_cast<std::int32_t>(r.Get(2) << 12);
                headers.height |= static_cast<std::int32_t>(r.Get(2) << 12);
                headers.mpeg2 = true;
            } else if (id == 2 && r.Has(4 + 3 + 1 + 24)) {  // sequence display extension
                // Skips the three video-format bits. Only when a colour description is present are
                // the 16 bits before the matrix field skipped and the matrix read.
                r.Get(3);
                if (r.Get(1) == 1) {
                    r.Get(16);
                    headers.matrixCoefficients = static_cast<int>(r.Get(8));
                }
            }
        } else if (code == kPictureCode) {
            // A picture that comes before any sequence header is refused.
            if (!haveSequence) return std::nullopt;
            headers.pictureStart = i;
            headers.pictureEnd = video.size();
            // Slices (01 to AF), extensions and user data (B2) extend the picture, and the first
            // other code ends it. A start code without its code byte, or no further code at all,
            // leaves the picture running to the input's end.
            std::size_t j = i + 4;
            while (auto next = FindStartCode(video, j)) {
                if (*next + 4 > video.size()) break;
                const std::uint8_t after = video[*next + 3];
                const bool partOfPicture = (after >= 0x01 && after <= kLastSliceCode) || after == kExtensionCode ||
                                           after == 0xB2;
                if (!partOfPicture) {
                    headers.pictureEnd = *next;
                    break;
                }
                j = *next + 3;
            }
            return headers;
        }
        i += 3;
    }
    return std::nullopt;
}

}  // namespace zelmor::mpeg
