#pragma once
// Reading the outer structure of MPEG video input without decoding pictures: start
// codes, program-stream packets, and the header fields the decoder's contract fixes.
#include <cstdint>
#include <optional>
#include <vector>

#include "common/bytes.h"

namespace zelmor::mpeg {

// Position of the next 00 00 01 at or after `from`, or nothing.
[[nodiscard]] std::optional<std::size_t> FindStartCode(ByteView bytes, std::size_t from);

// The payloads of the video packets (stream id E0) of a program stream, in order.
// Pack headers, system headers and other streams' packets are passed over; a packet
// cut short by the end of the input gives what is there.
[[nodiscard]] std::vector<std::uint8_t> UnwrapProgramStream(ByteView bytes);

struct VideoHeaders {
    std::int32_t width = 0, height = 0;  // from the sequence header and its extension
    bool mpeg2 = false;                   // a sequence extension was met
    std::optional<int> matrixCoefficients;  // from a sequence display extension's colour description
    std::size_t pictureStart = 0;         // the first picture start code
    std::size_t pictureEnd = 0;           // the first start code after it that is not a slice, or the end
    std::size_t sequenceStart = 0;        // the sequence header that precedes the picture
};

// Walks the start codes of a video elementary stream up to its first picture header.
// Nothing when a sequence end code or the end of the input comes first, or when no
// sequence header precedes the picture.
[[nodiscard]] std::optional<VideoHeaders> ScanToFirstPicture(ByteView video);

}  // namespace zelmor::mpeg
