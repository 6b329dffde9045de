/*
 * Works out what the picture page reports about an image's picture module: the stream's size, the
 * room it has, the extra bytes two module moves could add, a proposed replacement size and, on
 * request, the decoded picture. ZeroRunGain and NextModuleGain are the same figures picture_room's
 * plan uses when it moves modules. ReadPictureInfo gathers everything, and PictureModuleJson gives
 * its figures without decoding.
 */
#include "picture/picture_module.h"

#include <algorithm>
#include <limits>

#include "common/json.h"
#include "decoder/mpeg_decoder.h"
#include "image/picture_settings.h"

namespace zelmor {
namespace {

// Saturates instead of wrapping, so a sum past 2^31 - 1 reports INT32_MAX rather than a negative
// size.
std::int32_t ClampToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::int32_t ZeroRunGain(ByteView image, const ModuleTable& table) {
    if (table.count < 2) return 0;
    const std::int64_t next = table.Module(1).start;
    std::int64_t zeros = 0;
    // Counts zero bytes backwards from the byte just before module 1's start, clipped to the
    // image's end, stopping at the first non-zero byte or at the image's start.
    for (std::int64_t at = std::min<std::int64_t>(next, static_cast<std::int64_t>(image.size())) - 1;
         at >= 0 && image[static_cast<std::size_t>(at)] == 0; --at)
        ++zeros;
    // A run shorter than the image part before module 1 counts only what lies inside the image.
    if (zeros < kZeroRunKept) return 0;
    // For example 300 zeros give (300 - 16) / 128 * 128 = 256 bytes, while 143 zeros give 0.
    return ClampToInt32((zeros - kZeroRunKept) / kRoomStep * kRoomStep);
}

std::int32_t NextModuleGain(const ModuleTable& table) {
    // Only a picture module at index 0, 1 or 2 can take room from the module after it.
    if (table.PictureIndex() < 0 || table.PictureIndex() >= kMovablePictureIndexLimit) return 0;
    const int q = table.PictureIndex() + 1;
    if (!table.HasModule(q)) return 0;
    const ModuleEntry& next = table.Module(q);
    // The next module's room less its length and 16 more bytes: nextOffset 4096 and length 2000
    // leave 2080, and (2080 - 1) / 128 * 128 gives 2048.
    const std::int64_t free = std::int64_t{next.nextOffset} - next.length - 16;
    return ClampToInt32((free - 1) / kRoomStep * kRoomStep);  // C++ division truncates toward zero
}

std::int32_t MaxPictureSpace(ByteView image, const ModuleTable& table) {
    // Summed in 64 bits, so three large parts cannot overflow before the clamp.
    return ClampToInt32(std::int64_t{table.PictureRoom()} + ZeroRunGain(image, table) + NextModuleGain(table));
}

PictureDimensions ProposedPictureSize(std::int32_t space) {
    // Space 20000 gives 352 x 288, 20001 gives 640 x 480, and 26000 or more gives 720 x 576.
    PictureDimensions size = space > kMediumSpace ? PictureDimensions{640, 480} : PictureDimensions{352, 288};
    if (space >= kLargeSpace) size = {720, 576};
    return size;
}

std::optional<PictureDimensions> PictureHeaderSize(ByteView image, const ModuleTable& table) {
    if (!table.Picture()) return std::nullopt;
    // The three bytes after the 4-byte start code hold two 12-bit fields: bytes 0x2D 0x02 0x40
    // give width 45 * 16 + 0 = 720 and height 2 * 256 + 64 = 576.
    const auto fields = SubRange(image, std::int64_t{*table.Picture()} + 4, 3);
    if (!fields) return std::nullopt;
    const auto& b = *fields;
    return PictureDimensions{b[0] * 16 + (b[1] >> 4), (b[1] & 0x0F) * 256 + b[2]};
}

ByteView PictureRoomBytes(ByteView image, const ModuleTable& table) {
    // The last module of a chain (nextOffset 0) has no room of its own behind its header.
    if (table.PictureIndex() < 0 || table.PictureRoom() <= 0) return {};
    const ModuleRange room = ModuleRoom(table.Module(table.PictureIndex()),
                                        static_cast<std::int64_t>(image.size()));
    const std::int64_t start = *table.Picture();
    // A start outside the room, or at its very end, yields an empty view instead of a subspan out
    // of range.
    if (start < 0 || start >= room.last) return {};
    return image.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(room.last - start));
}

Result<PictureInfo> ReadPictureInfo(ByteView image, const ModuleTable& table, bool decode) {
    if (table.PictureIndex() < 0) return Fail(ErrorCode::NotFound, kNoPictureModuleMessage);
    PictureInfo info;
    // The module length counts a header part as well as the stream, so that part is taken off.
    info.module.pictureSize =
        ClampToInt32(std::int64_t{table.Module(table.PictureIndex()).length} - kLengthHeaderPart);
    if (const auto size = PictureHeaderSize(image, table)) {
        info.module.pictureWidth = size->width;
        info.module.pictureHeight = size->height;
    }
    if (decode) {
        const ByteView room = PictureRoomBytes(image, table);
        // Decoding is tried only when a sequence header can be read from the room, and the whole
        // room, trailing zeros included, is given as the stream's length.
        if (PeekMpegPictureSize(room)) {
            if (auto picture = DecodeMpegPicture(room, static_cast<std::int32_t>(room.size()), DecodedWidth::Decoder)) {
                info.decoded = true;
                info.module.pictureWidth = DecodedBitmapWidth(picture->width);
                info.module.pictureHeight = picture->height;
                // The decoder's width can be wider than the header's; the TV view keeps the
                // narrower one, copying only the first RowBytes of each decoded row so the extra
                // columns are dropped.
                const std::int32_t ownWidth = std::min(picture->width, PeekMpegPictureSize(room)->width);
                info.picture = PictureBitmap(ownWidth, picture->height, kBlack);
                for (std::int32_t y = 0; y < picture->height; ++y)
                    std::copy_n(picture->Row(y), info.picture.RowBytes(), info.picture.Row(y));
                info.decodedPicture = std::move(*picture);
            } else if (auto available = MpegDecoderAvailable(); !available) {
                info.decoderUnavailable = available.error().message;
            }
        }
    }
    info.zeroRunGain = ZeroRunGain(image, table);
    info.nextModuleGain = NextModuleGain(table);
    info.maxPictureSpace = MaxPictureSpace(image, table);
    info.proposed = ProposedPictureSize(info.maxPictureSpace);
    if (const auto settings = ReadPictureSettings(image, table)) {
        info.mode = settings->mode;
        info.dwell = settings->dwell;
    }
    return info;
}

Json PictureModuleJson(ByteView image, const ModuleTable& table) {
    // No decode here, so the sizes come from the sequence header; an image without a picture
    // module gives null.
    const auto info = ReadPictureInfo(image, table, false);
    if (!info) return nullptr;
    return Json{{"pictureSize", info->module.pictureSize},   {"pictureWidth", info->module.pictureWidth},
                {"pictureHeight", info->module.pictureHeight}, {"zeroRunGain", info->zeroRunGain},
                {"nextModuleGain", info->nextModuleGain},      {"maxPictureSpace", info->maxPictureSpace},
                {"mode", JsonOrNull(info->mode)},              {"dwell", JsonOrNull(info->dwell)}};
}

}  // namespace zelmor
