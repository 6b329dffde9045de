#pragma once
// Replacing the boot picture: the module moves that give the picture module the zero run
// at the end of the boot loader's room and the next module's free room, and the import
// that fits a BMP or JPEG picture into the room the moves made.
#include <cstdint>

#include "common/bytes.h"
#include "common/error.h"
#include "image/module_table.h"
#include "picture/picture_fit.h"

namespace zelmor {

// A result of 100 bytes or less counts as a failed replacement.
inline constexpr std::int32_t kSmallestPictureStream = 100;

struct PictureRoomMoves {
    std::int32_t zeroRunMoved = 0;     // modules 1 to p moved this many bytes towards the start
    std::int32_t nextModuleMoved = 0;  // module p + 1 moved this many bytes later
};

// Moves modules for a picture module at index 0, 1 or 2, updating the table's starts and
// rooms and the header fields (nextOffset of the boot loader, the picture module and the
// next module); the recorded positions follow the modules that hold them:
// stage 1 hands the zero run before module 1 (ZeroRunGain) to the picture module by
// moving modules 1 to p that many bytes earlier; stage 2 moves the next module's header
// and data to the end of its room when its gain (NextModuleGain) is above 800.
// The next module's length is first read again from its header, so data an import put
// there since the open moves along whole. A stage whose modules do not lie end to end
// inside the image moves nothing. The picture module's room ends in zero bytes after it.
PictureRoomMoves MakePictureRoom(MutableByteView image, ModuleTable& table);

// The budget MakePictureRoom would give the picture stream (nextOffset - 128 after the
// moves, cut at the image's end), without moving anything; 0 without a picture module.
[[nodiscard]] std::int32_t PlannedPictureBudget(ByteView image, const ModuleTable& table);

struct PictureImportOutcome {
    PictureRoomMoves moves;
    std::int32_t budget = 0;  // bytes the stream could take after the moves
    FitOutcome fit;           // the search's result; fit.bytes is r
    bool replaced = false;    // r above 100 and within the budget: the stream was written
};

// The picture import of a decoded picture on the image buffer: checks the size to be
// encoded (720 wide with a budget below 25000 is encoded at 352 x 288) before anything
// moves; then MakePictureRoom, length[p] = nextOffset[p] - 16, the budget,
// EncodeBitmapToFit, and on success the room zeroed, the stream copied to its start and
// the length field set to r + 112. A failed fit keeps the old stream, its length field and
// CRC; the moves stay. Errors: NotFound without a picture module, the size refusal
// (nothing moved), an encoder failure after the moves.
[[nodiscard]] Result<PictureImportOutcome> ImportPicture(MutableByteView image, ModuleTable& table,
                                                         const PictureBitmap& picture, PictureDimensions size);

// The same for a picture file (BMP, JPEG or PNG), decoded once (DecodePictureFile) after
// the size check and refused, nothing moved, when it is none; `decoded`, when given,
// receives the decoded picture once it has been fitted (what the window shows).
[[nodiscard]] Result<PictureImportOutcome> ImportPicture(MutableByteView image, ModuleTable& table, ByteView pictureFile,
                                                         PictureDimensions size, PictureBitmap* decoded = nullptr);

}  // namespace zelmor
