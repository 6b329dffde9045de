/*
 * Compares the boot pictures of two images. Each summary comes from the image's picture info, and
 * the stored streams are compared byte for byte when both images have one.
 */
#include "picture/picture_diff.h"

#include <algorithm>

#include "picture/picture_module.h"

namespace zelmor {
namespace {

std::optional<PictureSummary> Summary(ByteView image, const ModuleTable& table) {
    const auto info = ReadPictureInfo(image, table, false);
    if (!info) return std::nullopt;
    return PictureSummary{info->module.pictureWidth, info->module.pictureHeight, info->module.pictureSize};
}

// The stored stream, cut at the image's end and at its room.
ByteView Stream(ByteView image, const ModuleTable& table, const PictureSummary& summary) {
    const ByteView room = PictureRoomBytes(image, table);
    // The recorded length is clamped to between 0 and the room's size, so a bad length shortens
    // the view instead of reaching past the room.
    return room.first(static_cast<std::size_t>(std::clamp<std::int64_t>(summary.bytes, 0, static_cast<std::int64_t>(room.size()))));
}

}  // namespace

PictureDiff ComparePictures(ByteView a, const ModuleTable& tableA, ByteView b, const ModuleTable& tableB) {
    PictureDiff diff{Summary(a, tableA), Summary(b, tableB), true};
    if (diff.a.has_value() != diff.b.has_value()) diff.same = false;
    if (diff.a && diff.b) {
        const ByteView x = Stream(a, tableA, *diff.a), y = Stream(b, tableB, *diff.b);
        // Lengths are compared as well, because two over-long lengths clamped to equal rooms could
        // still give equal bytes.
        diff.same = diff.a->bytes == diff.b->bytes && std::equal(x.begin(), x.end(), y.begin(), y.end());
    }
    return diff;
}

}  // namespace zelmor
