#pragma once
// The boot picture as a TV shows it: stretched to a 4:3 display (576 and 288 lines as PAL,
// 480 and 240 as NTSC), with the action-safe (90 %) and title-safe (80 %) frames that mark
// what a TV may cut off at its edges. Pictures of other heights keep square pixels.
#include <cstdint>
#include <string>

#include "common/picture_bitmap.h"

namespace zelmor {

enum class TvSystem { None, Pal, Ntsc };

struct TvDisplay {
    int width = 0;   // as drawn
    int height = 0;
    TvSystem system = TvSystem::None;  // None: square pixels
};

// 576 or 288 lines (PAL) and 480 or 240 lines (NTSC) fill a 4:3 screen whatever the
// width, so they are drawn height x 4 / 3 wide (720 x 576 -> 768 x 576, 352 x 288 ->
// 384 x 288); any other size is drawn as it is.
[[nodiscard]] TvDisplay TvDisplaySize(int width, int height);

// The safe areas as percentages of the display's width and height.
inline constexpr int kActionSafePercent = 90;
inline constexpr int kTitleSafePercent = 80;
inline constexpr int kSafeFrameLine = 2;  // pixels, drawn inward from the area's edge
inline constexpr std::uint32_t kActionSafeColour = 0x00FF00;
inline constexpr std::uint32_t kTitleSafeColour = 0xFF0000;

// The area's outermost pixels, both edges included: the margin on each side is
// (100 - percent) / 2 % of the side, rounded to the nearest pixel (half up).
struct SafeArea {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
[[nodiscard]] SafeArea SafeAreaOf(int width, int height, int percent);

struct TvPreview {
    PictureBitmap picture;
    TvDisplay display;
    std::string note;  // what the picture shows, for the page's status and the command line
};

// `picture` (the decoded picture at its stored size) stretched to TvDisplaySize with
// linear interpolation across each row, the two safe frames drawn over it when asked.
[[nodiscard]] TvPreview DrawTvPreview(const PictureBitmap& picture, bool safeFrames);

}  // namespace zelmor
