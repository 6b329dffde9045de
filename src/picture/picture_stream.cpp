/*
 * Checks a ready video stream and writes it, unchanged, as the boot picture. CheckPictureStream
 * walks the stream's start codes to count the pictures and read the first one's coding type. It
 * then runs the size peek, the encoder's size check and a trial decode. DecodeStreamPicture and
 * ImportPictureStream both call it first. ImportPictureStream makes every refusal it can before
 * MakePictureRoom, because the module moves change the image and the table and are not undone.
 */
#include "picture/picture_stream.h"

#include <algorithm>

#include "decoder/mpeg_decoder.h"
#include "decoder/mpeg_stream.h"
#include "picture/mpeg_encoder.h"
#include "picture/picture_module.h"

namespace zelmor {
namespace {

constexpr std::uint8_t kPictureStartCode = 0x00;
constexpr std::uint8_t kSequenceHeaderCode = 0xB3;
// The value of the 3-bit picture coding type that marks an intra-coded picture.
constexpr int kIntraCoded = 1;

}  // namespace

bool IsVideoStream(ByteView file) {
    return file.size() >= 4 && file[0] == 0 && file[1] == 0 && file[2] == 1 && file[3] == kSequenceHeaderCode;
}

Result<PictureDimensions> CheckPictureStream(ByteView stream) {
    if (!IsVideoStream(stream)) return Fail(ErrorCode::CorruptData, "码流不是以序列头 (00 00 01 B3) 开始");
    int pictures = 0;
    int type = 0;
    // The code byte is read 3 bytes past each found position, after the 00 00 01 prefix, and the
    // next search starts past it. Start codes other than the picture code are only stepped over.
    for (auto at = mpeg::FindStartCode(stream, 0); at; at = mpeg::FindStartCode(stream, *at + 3)) {
        if (*at + 3 >= stream.size() || stream[*at + 3] != kPictureStartCode) continue;
        // Only the first picture's type is read: bits 3 to 5 of the second byte after the code,
        // behind the temporal reference. A first picture header cut short leaves type 0, which is
        // refused below.
        if (++pictures == 1 && *at + 5 < stream.size()) type = (stream[*at + 5] >> 3) & 7;
    }
    if (pictures != 1)
        return Fail(ErrorCode::CorruptData, "码流应只含一幅画面,实有 " + std::to_string(pictures) + " 幅");
    if (type != kIntraCoded) return Fail(ErrorCode::CorruptData, "码流中的画面不是帧内编码 (I) 画面");
    const auto size = PeekMpegPictureSize(stream);
    if (!size) return unexpected(size.error());
    if (auto accepted = CheckMpegPictureSize(size->width, size->height); !accepted) return unexpected(accepted.error());
    // The decoded picture is discarded; only a decoder failure matters here.
    if (auto decoded = DecodeMpegPicture(stream); !decoded) return unexpected(decoded.error());
    return PictureDimensions{size->width, size->height};
}

Result<PictureBitmap> DecodeStreamPicture(ByteView stream) {
    if (const auto size = CheckPictureStream(stream); !size) return unexpected(size.error());
    return DecodeMpegPicture(stream);
}

std::string StreamTooLongMessage(std::size_t streamBytes, std::int32_t budget) {
    return "画面码流有 " + std::to_string(streamBytes) + " 字节,固件最多能腾出 " + std::to_string(budget) + " 字节,放不下";
}

Result<PictureImportOutcome> ImportPictureStream(MutableByteView image, ModuleTable& table, ByteView stream) {
    if (table.PictureIndex() < 0) return Fail(ErrorCode::NotFound, kNoPictureModuleMessage);
    const auto size = CheckPictureStream(stream);
    if (!size) return unexpected(size.error());
    if (stream.size() <= static_cast<std::size_t>(kSmallestPictureStream))
        return Fail(ErrorCode::CorruptData, "画面码流只有 " + std::to_string(stream.size()) + " 字节,不是有效的画面");
    const std::int32_t planned = PlannedPictureBudget(image, table);
    // For example, a 30000-byte stream with a planned budget of 28000 is refused here, before
    // anything moves. A negative plan counts as 0, so every stream is refused.
    if (stream.size() > static_cast<std::size_t>(std::max(planned, 0)))
        return Fail(ErrorCode::DoesNotFit, StreamTooLongMessage(stream.size(), planned));

    PictureImportOutcome outcome;
    outcome.moves = MakePictureRoom(image, table);
    ModuleEntry& picture = table.Module(table.PictureIndex());
    // The length field's value now spans the room the moves gave, nextOffset less 16, before the
    // budget is read again.
    picture.length = static_cast<std::int32_t>(std::int64_t{picture.nextOffset} - 16);
    // The budget is taken again after the moves. A refusal just below comes after the moves, which
    // stay.
    outcome.budget = PlannedPictureBudget(image, table);
    auto room = SubRange(image, std::int64_t{picture.start} + kModuleHeaderSize, outcome.budget);
    if (!room || room->size() < stream.size())
        return Fail(ErrorCode::DoesNotFit, StreamTooLongMessage(stream.size(), outcome.budget));
    // Zeroing the whole room first leaves zero bytes after the new stream, where a longer old
    // stream may have been.
    std::fill(room->begin(), room->end(), std::uint8_t{0});
    std::copy(stream.begin(), stream.end(), room->begin());
    (void)WriteBE32(image, std::int64_t{picture.start} + kHeaderLengthOffset,
                    static_cast<std::uint32_t>(stream.size() + kLengthHeaderPart));
    // fit.bytes and fit.size report the stream's length and its checked picture size, in the same
    // form as an encoder fit.
    outcome.fit.bytes = static_cast<std::int32_t>(stream.size());
    outcome.fit.size = *size;
    outcome.replaced = true;
    return outcome;
}

}  // namespace zelmor
