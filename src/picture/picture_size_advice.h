#pragma once
// The largest boot picture the receiver shows whole. The picture page advises
// "图片请勿超过720x576;"; a larger size is the user's choice, made after a warning.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "picture/picture_fit.h"

namespace zelmor {

inline constexpr std::int32_t kAdvisedPictureWidth = 720;
inline constexpr std::int32_t kAdvisedPictureHeight = 576;

[[nodiscard]] constexpr bool ExceedsAdvisedPictureSize(PictureDimensions size) {
    return size.width > kAdvisedPictureWidth || size.height > kAdvisedPictureHeight;
}

// "1000x480" and the limit "720x576", for the warnings of the window and the command line.
[[nodiscard]] inline std::string PictureSizeText(PictureDimensions size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}
[[nodiscard]] inline std::string AdvisedPictureSizeText() {
    return PictureSizeText({kAdvisedPictureWidth, kAdvisedPictureHeight});
}

// A size field's number: its decimal digits up to the first other character; an empty
// field reads 0, and a number past the 32-bit range reads as the largest (which no stream
// can carry).
[[nodiscard]] constexpr std::int32_t SizeFieldNumber(std::string_view text) {
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') break;
        value = std::min<std::int64_t>(value * 10 + (c - '0'), std::numeric_limits<std::int32_t>::max());
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace zelmor
