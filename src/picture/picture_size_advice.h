#pragma once
// The largest boot picture the receiver shows whole. The picture page advises
// "图片请勿超过720x576;"; a larger size is the user's choice, made after a warning.
#include <cstdint>
#include <optional>
#include <string>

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

}  // namespace zelmor
