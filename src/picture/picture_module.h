#pragma once
// The boot picture module as the picture page and `zelmor info` see it: the stream's
// size, the room the image can give a replacement, the proposed replacement size, the
// two settings bytes, and the decoded picture.
#include <cstdint>
#include <optional>
#include <string>

#include "common/bytes.h"
#include "common/error.h"
#include "common/json.h"
#include "common/picture_bitmap.h"
#include "image/module_table.h"
#include "picture/picture_fit.h"

namespace zelmor {

// The picture module's state beyond the table, which records which module holds the picture
// and the settings bytes; their positions and the picture room are derived from the holding
// module (ModuleTable::Picture, PictureRoom, ModeByte, DwellByte).
struct PictureModule {
    std::int32_t pictureSize = 0;    // bytes of the stored stream: length - 112
    std::int32_t pictureWidth = 0;   // from the sequence header, then as the decoder reports it
    std::int32_t pictureHeight = 0;
};

inline constexpr char kNoPictureModuleMessage[] = "固件中没有图片模块";

// Only a picture module with an index below this gets modules moved.
inline constexpr std::int32_t kMovablePictureIndexLimit = 3;
// The next module's gain is taken by the import only when greater than this.
inline constexpr std::int32_t kNextModuleGainThreshold = 800;
// Zero bytes that always stay before module 1, and the step in which the rest is taken.
inline constexpr std::int32_t kZeroRunKept = 16;
inline constexpr std::int32_t kRoomStep = 128;
// Proposed replacement sizes by the announced space.
inline constexpr std::int32_t kMediumSpace = 20000;  // above: 640 x 480, else 352 x 288
inline constexpr std::int32_t kLargeSpace = 26000;   // at least: 720 x 576

// Zero bytes just before module 1 (the end of the boot loader's room), less the 16 that
// stay, in whole steps of 128; 0 with fewer than two modules. Never negative.
[[nodiscard]] std::int32_t ZeroRunGain(ByteView image, const ModuleTable& table);

// The free room of the module after the picture module, less one byte, in whole steps of
// 128 (truncated toward zero, so negative when the module's content passes its room);
// 0 unless the picture module's index is 0, 1 or 2 and a next module is listed.
[[nodiscard]] std::int32_t NextModuleGain(const ModuleTable& table);

// The largest stream the page announces: pictureRoom + ZeroRunGain + NextModuleGain
// (clamped to the 32-bit range).
[[nodiscard]] std::int32_t MaxPictureSpace(ByteView image, const ModuleTable& table);

// The replacement size proposed for a space: 720 x 576 from 26000, 640 x 480 above
// 20000, else 352 x 288.
[[nodiscard]] PictureDimensions ProposedPictureSize(std::int32_t space);

// Width and height from the sequence header's 12-bit size fields (stream bytes 4 to 6);
// nothing without a picture module or when those bytes lie outside the image.
[[nodiscard]] std::optional<PictureDimensions> PictureHeaderSize(ByteView image, const ModuleTable& table);

// The picture module's data over its whole room, cut at the image's end (empty when
// there is no picture module or the room is empty).
[[nodiscard]] ByteView PictureRoomBytes(ByteView image, const ModuleTable& table);

// Everything the picture page and `zelmor info` show.
struct PictureInfo {
    PictureModule module;              // size pair from the sequence header, or the decoder's after a decode
    std::int32_t zeroRunGain = 0;
    std::int32_t nextModuleGain = 0;
    std::int32_t maxPictureSpace = 0;
    PictureDimensions proposed;
    std::optional<int> mode;           // the settings bytes when the image has them
    std::optional<int> dwell;
    bool decoded = false;              // a picture decoded from the room
    std::string decoderUnavailable;    // with `decode`: the decoder's library that cannot be loaded, and why
    PictureBitmap decodedPicture;      // the decoded picture at the decoder's width: shown and exported
    PictureBitmap picture;             // the same at the picture's own width: the TV view
};

// The page's figures; with `decode`, the picture DecodeMpegPicture finds in the whole room
// (DecodeMpeg's length the room's size), and its size as the decoder reports it (width
// rounded up to 16). NotFound without a picture module.
// A room in which no picture decodes is not an error: `decoded` stays false (and
// `decoderUnavailable` names the library when it is the decoder that is missing).
[[nodiscard]] Result<PictureInfo> ReadPictureInfo(ByteView image, const ModuleTable& table, bool decode);

// The "pictureModule" value of `zelmor info --json`: null or an object.
[[nodiscard]] Json PictureModuleJson(ByteView image, const ModuleTable& table);

}  // namespace zelmor
