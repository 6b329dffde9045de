/*
 * Makes room for a larger boot picture by moving modules inside the image, then encodes a picture
 * into that room and writes it in. Plan checks what two stages may move: stage 1 slides modules 1
 * to p down into the zero run at the end of the boot loader's room, and stage 2 slides the module
 * after the picture up into its own free room. MakePictureRoom performs those moves, updating each
 * changed nextOffset both in the table and in the module's header. ImportPicture first runs the
 * refusals that need no move, and only then moves, encodes and writes.
 */
#include "picture/picture_room.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "picture/mpeg_encoder.h"
#include "picture/picture_module.h"

namespace zelmor {
namespace {


// What the two stages will move, after checking that the bytes they touch are modules
// laid end to end inside the image.
struct RoomPlan {
    // Bytes stage 1 takes from the zero run before module 1; 0 when stage 1 does not run.
    std::int32_t zeroRun = 0;     // b
    std::int32_t nextModule = 0;  // a (0 when stage 2 does not run)
    std::int32_t nextLength = 0;  // the next module's length as its header holds it now
};

// Stage 1 may run only when modules 0 to p each have a room of at least a header inside the image
// and lie end to end, each start plus nextOffset being the next start, so moving whole rooms
// cannot reach another module or the image's end.
bool Stage1Fits(std::int64_t imageSize, const ModuleTable& table, int p, std::int32_t b) {
    for (int k = 0; k <= p; ++k) {
        const ModuleEntry& m = table.Module(k);
        // Every room holds at least its module's header.
        if (m.nextOffset < kModuleHeaderSize || !RangeFits(imageSize, m.start, m.nextOffset)) return false;
        if (k < p && std::int64_t{m.start} + m.nextOffset != table.Module(k + 1).start) return false;
    }
    // The boot loader keeps at least its header.
    return std::int64_t{table.Module(0).nextOffset} - b >= kModuleHeaderSize;
}

RoomPlan Plan(ByteView image, const ModuleTable& table) {
    RoomPlan plan;
    if (table.PictureIndex() < 0 || table.PictureIndex() >= kMovablePictureIndexLimit) return plan;
    const int p = table.PictureIndex();
    const std::int64_t imageSize = static_cast<std::int64_t>(image.size());
    if (p > 0) {
        // With p = 0 the boot loader's room is the picture's, so shrinking one and growing the
        // other would cancel; stage 1 needs a module in between.
        const std::int32_t b = ZeroRunGain(image, table);
        if (b > 0 && Stage1Fits(imageSize, table, p, b)) plan.zeroRun = b;
    }
    const int q = p + 1;
    if (!table.HasModule(q)) return plan;
    const ModuleEntry& next = table.Module(q);
    // The next module's length is read from its header instead of the table, and the gain is
    // worked out again on a copy holding that length, so the move is sized by what will actually
    // be carried.
    const auto length = ReadBE32(image, std::int64_t{next.start} + kHeaderLengthOffset);
    if (!length) return plan;
    plan.nextLength = static_cast<std::int32_t>(*length);
    ModuleTable current = table;
    current.Module(q).length = plan.nextLength;
    const std::int32_t a = NextModuleGain(current);
    // A gain of 800 or less is left alone (768 is skipped, 896 moves), and so is a length too
    // small to hold the header part.
    if (a <= kNextModuleGainThreshold || plan.nextLength < kLengthHeaderPart) return plan;
    // The next module must follow the picture module's room, and its header and data
    // must stay inside the image where they land.
    const ModuleEntry& picture = table.Module(p);
    if (picture.nextOffset < kModuleHeaderSize || std::int64_t{picture.start} + picture.nextOffset != next.start)
        return plan;
    // The moved header and content, length plus 16 bytes, must still lie inside the image at their
    // new start.
    if (!RangeFits(imageSize, std::int64_t{next.start} + a, std::int64_t{plan.nextLength} + 16)) return plan;
    plan.nextModule = a;
    return plan;
}

// Adds `delta` to module i's nextOffset in the table and in its header.
void GrowRoom(MutableByteView image, ModuleTable& table, int i, std::int32_t delta) {
    ModuleEntry& m = table.Module(i);
    m.nextOffset += delta;
    (void)WriteBE32(image, std::int64_t{m.start} + kHeaderNextOffset, static_cast<std::uint32_t>(m.nextOffset));
}

}  // namespace

PictureRoomMoves MakePictureRoom(MutableByteView image, ModuleTable& table) {
    PictureRoomMoves moves;
    const RoomPlan plan = Plan(image, table);
    const int p = table.PictureIndex();

    if (plan.zeroRun > 0) {
        const std::int32_t b = plan.zeroRun;
        // The boot loader's room shrinks first; then modules 1 to p slide b bytes lower in
        // ascending order, each into the space the one before it has just left, which is why the
        // order cannot be reversed.
        GrowRoom(image, table, 0, -b);
        for (int k = 1; k <= p; ++k) {
            ModuleEntry& m = table.Module(k);
            std::uint8_t* from = image.data() + m.start;
            std::memmove(from - b, from, static_cast<std::size_t>(m.nextOffset));
            // Each zeroed tail is overwritten by the next module's move; only the picture module's
            // stays, and those b zero bytes become its added room.
            std::memset(from + m.nextOffset - b, 0, static_cast<std::size_t>(b));
            m.start -= b;
        }
        GrowRoom(image, table, p, b);
        moves.zeroRunMoved = b;
    }

    if (plan.nextModule > 0) {
        const std::int32_t a = plan.nextModule;
        ModuleEntry& next = table.Module(p + 1);
        next.length = plan.nextLength;
        std::uint8_t* from = image.data() + next.start;
        // The header and content move a bytes up to the end of the next module's room, the gap
        // behind them is zeroed, and the picture module's room grows by a while the next one's
        // shrinks by a, so starts plus nextOffsets still chain.
        std::memmove(from + a, from, static_cast<std::size_t>(plan.nextLength) + 16);
        std::memset(from, 0, static_cast<std::size_t>(a));
        GrowRoom(image, table, p, a);
        next.start += a;
        GrowRoom(image, table, p + 1, -a);
        moves.nextModuleMoved = a;
    }
    return moves;
}

namespace {

// nextOffset[p] - 128 for a picture module at `start` with `nextOffset`, cut where the
// room passes the image's end.
std::int32_t BudgetFor(std::int64_t imageSize, std::int64_t start, std::int64_t nextOffset) {
    // The room less its header, but never more than the image holds after the header: start 1000,
    // nextOffset 30000 and a 20000-byte image give min(29872, 18872) = 18872.
    const std::int64_t budget = std::min(nextOffset - kModuleHeaderSize, imageSize - start - kModuleHeaderSize);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(budget, 0, INT32_MAX));
}

}  // namespace

std::int32_t PlannedPictureBudget(ByteView image, const ModuleTable& table) {
    if (table.PictureIndex() < 0) return 0;
    const RoomPlan plan = Plan(image, table);
    const ModuleEntry& picture = table.Module(table.PictureIndex());
    // Applies the planned moves without making them: stage 1 moves the picture module's start down
    // and grows its room by zeroRun, and stage 2 grows it by nextModule.
    return BudgetFor(static_cast<std::int64_t>(image.size()), std::int64_t{picture.start} - plan.zeroRun,
                     std::int64_t{picture.nextOffset} + plan.zeroRun + plan.nextModule);
}

namespace {

// The refusals that need no move, so they leave the image as it was.
Status CheckPictureImport(ByteView image, const ModuleTable& table, PictureDimensions size) {
    if (table.PictureIndex() < 0) return Fail(ErrorCode::NotFound, kNoPictureModuleMessage);
    // The encoded size depends on the budget (width 720 with a small budget encodes at 352 x 288),
    // so the check uses the budget the moves would give.
    const PictureDimensions encoded = EncodedSize(PlannedPictureBudget(image, table), size);
    return CheckMpegPictureSize(encoded.width, encoded.height);
}

Result<PictureImportOutcome> MovesAndFit(MutableByteView image, ModuleTable& table, const PictureBitmap& bitmap,
                                         PictureDimensions size) {
    PictureImportOutcome outcome;
    outcome.moves = MakePictureRoom(image, table);
    ModuleEntry& picture = table.Module(table.PictureIndex());
    picture.length = static_cast<std::int32_t>(std::int64_t{picture.nextOffset} - 16);
    outcome.budget = BudgetFor(static_cast<std::int64_t>(image.size()), picture.start, picture.nextOffset);

    // The buffer is zero-filled and exactly budget bytes long, so copying it whole writes the
    // stream and then clears the rest of the room.
    std::vector<std::uint8_t> output(static_cast<std::size_t>(outcome.budget), 0);
    auto fit = EncodeBitmapToFit(outcome.budget, bitmap, size, output);
    if (!fit) return unexpected(fit.error());
    outcome.fit = *fit;
    const std::int32_t r = fit->bytes;
    // A stream of at most kSmallestPictureStream bytes, including 0 when no attempt fitted, leaves
    // `replaced` false; the moves already made stay in the image.
    if (r <= kSmallestPictureStream || r > outcome.budget) return outcome;

    auto room = SubRange(image, std::int64_t{picture.start} + kModuleHeaderSize, outcome.budget);
    if (!room) return outcome;
    std::copy(output.begin(), output.end(), room->begin());  // the stream, then zeros to the room's end
    (void)WriteBE32(image, std::int64_t{picture.start} + kHeaderLengthOffset,
                    static_cast<std::uint32_t>(r + kLengthHeaderPart));
    outcome.replaced = true;
    return outcome;
}

}  // namespace

Result<PictureImportOutcome> ImportPicture(MutableByteView image, ModuleTable& table, const PictureBitmap& picture,
                                           PictureDimensions size) {
    // Refusals come before any move, so they leave the image as it was; an error from the encoding
    // itself comes after the moves have been made.
    if (auto checked = CheckPictureImport(image, table, size); !checked) return unexpected(checked.error());
    return MovesAndFit(image, table, picture, size);
}

Result<PictureImportOutcome> ImportPicture(MutableByteView image, ModuleTable& table, ByteView pictureFile,
                                           PictureDimensions size, PictureBitmap* decoded) {
    if (auto checked = CheckPictureImport(image, table, size); !checked) return unexpected(checked.error());
    // The file is decoded before any move, so an unreadable file also leaves the image unchanged.
    auto picture = DecodePictureFile(pictureFile);
    if (!picture) return unexpected(picture.error());
    auto outcome = MovesAndFit(image, table, *picture, size);
    // The decoded bitmap is handed back only when the import succeeded and the caller gave
    // somewhere to put it.
    if (outcome && decoded) *decoded = std::move(*picture);
    return outcome;
}

}  // namespace zelmor
