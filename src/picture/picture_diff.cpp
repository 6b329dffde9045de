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
    return room.first(static_cast<std::size_t>(std::clamp<std::int64_t>(summary.bytes, 0, static_cast<std::int64_t>(room.size()))));
}

std::string SummaryJson(const std::optional<PictureSummary>& s) {
    if (!s) return "null";
    return "{\"width\": " + std::to_string(s->width) + ", \"height\": " + std::to_string(s->height) +
           ", \"bytes\": " + std::to_string(s->bytes) + "}";
}

std::string SummaryText(const std::optional<PictureSummary>& s) {
    if (!s) return "none";
    return std::to_string(s->width) + "x" + std::to_string(s->height) + " " + std::to_string(s->bytes) + " bytes";
}

}  // namespace

PictureDiff ComparePictures(ByteView a, const ModuleTable& tableA, ByteView b, const ModuleTable& tableB) {
    PictureDiff diff{Summary(a, tableA), Summary(b, tableB), true};
    if (diff.a.has_value() != diff.b.has_value()) diff.same = false;
    if (diff.a && diff.b) {
        const ByteView x = Stream(a, tableA, *diff.a), y = Stream(b, tableB, *diff.b);
        diff.same = diff.a->bytes == diff.b->bytes && std::equal(x.begin(), x.end(), y.begin(), y.end());
    }
    return diff;
}

std::string PictureDiffJson(const PictureDiff& diff) {
    return "{\"a\": " + SummaryJson(diff.a) + ", \"b\": " + SummaryJson(diff.b) +
           ", \"same\": " + (diff.same ? "true" : "false") + "}";
}

std::string PictureDiffLine(const PictureDiff& diff) {
    if (diff.same) return {};
    return "picture: " + SummaryText(diff.a) + " -> " + SummaryText(diff.b) + ", streams differ";
}

}  // namespace zelmor
