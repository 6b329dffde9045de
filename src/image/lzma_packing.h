#pragma once
// The packed module form: a 13-byte header (properties byte, 32-bit dictionary size,
// 64-bit unpacked size, all little-endian) and a raw LZMA stream without end marker.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"
#include "common/limits.h"

namespace zelmor {

inline constexpr std::size_t kPackedHeaderBytes = 13;
inline constexpr std::uint32_t kPackDictionaryBytes = 8u << 20;

// Packs `source` (header included) into at most `capacity` bytes: properties
// 6C 00 00 80 00, preset 9 with lc 0, lp 2, pb 2, an 8 MiB dictionary, nice length
// 128 and the bt4 match finder. DoesNotFit when the packed form needs more room.
[[nodiscard]] Result<std::vector<std::uint8_t>> PackModuleData(ByteView source, std::size_t capacity);

// What unpacking gave: the bytes decoded, whether they are all the bytes asked for, and
// liblzma's code (lzma_ret) where the decoder stopped: LZMA_OK (0) or LZMA_STREAM_END (1)
// for a whole stream, LZMA_DATA_ERROR, LZMA_BUF_ERROR (the input ended) ... for a broken one.
struct UnpackedData {
    std::vector<std::uint8_t> bytes;
    std::uint64_t wanted = 0;  // the bytes asked for
    bool complete = true;
    int decoderCode = 0;
};

// The decoder's code by its liblzma name ("LZMA_DATA_ERROR" ...).
[[nodiscard]] std::string DecoderCodeName(int decoderCode);

// Unpacks the packed form at `source` into at most `wanted` bytes; `wanted` is the
// size the caller read from the header. Whatever follows the stream (0xFF fill, an
// inner CRC, an end marker) is ignored. A stream that breaks off or turns out damaged
// gives what was decoded before that point (possibly nothing), marked incomplete with
// the decoder's code; a header that is too short, properties the decoder cannot take, or
// `wanted` above kMaxUnpackedBytes are errors. Memory grows with the output actually produced.
[[nodiscard]] Result<UnpackedData> UnpackModuleData(ByteView source, std::uint64_t wanted);

// The unpacked size recorded in a packed header (bytes 5 to 8), if the header is there.
[[nodiscard]] std::optional<std::uint32_t> PackedUnpackedSize(ByteView source);

}  // namespace zelmor
