#pragma once
// A ready video stream as the boot picture, taken as it is (not encoded again): the
// stream must hold one intra-coded picture that the decoder decodes, at a size the
// encoder would accept; it is written with the module moves of the picture import.
#include <cstdint>
#include <string>

#include "common/bytes.h"
#include "common/error.h"
#include "common/picture_bitmap.h"
#include "image/module_table.h"
#include "picture/picture_fit.h"
#include "picture/picture_room.h"

namespace zelmor {

// Whether a picture file is a video stream rather than a picture: it opens with a
// sequence header (00 00 01 B3).
[[nodiscard]] bool IsVideoStream(ByteView file);

// The stream's picture size, or why it cannot be the boot picture (CorruptData): no
// sequence header at its start, no picture or more than one, a picture that is not
// intra-coded, one the decoder does not decode, a size the encoder refuses.
[[nodiscard]] Result<PictureDimensions> CheckPictureStream(ByteView stream);

// The picture `stream` holds at the size its sequence header gives (DecodeMpegPicture,
// which cuts the columns the decoder adds), so a picture fitted again from it keeps its
// proportions. The refusals of CheckPictureStream, and the decoder's.
[[nodiscard]] Result<PictureBitmap> DecodeStreamPicture(ByteView stream);

// Writes `stream` into the picture module: refused before anything moves when it fails
// CheckPictureStream, when it is 100 bytes or less, or when it is longer than the room
// the moves can make (DoesNotFit, naming both sizes). Then MakePictureRoom, the room
// zeroed, the stream copied to its start and the length field set to its size + 112.
// The outcome's fit.bytes and fit.size give the stream's size and picture size.
[[nodiscard]] Result<PictureImportOutcome> ImportPictureStream(MutableByteView image, ModuleTable& table, ByteView stream);

// The refusal of a stream longer than the room, naming both sizes.
[[nodiscard]] std::string StreamTooLongMessage(std::size_t streamBytes, std::int32_t budget);

}  // namespace zelmor
