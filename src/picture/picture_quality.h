#pragma once
// The quality of a boot picture as a viewer sees it: the stream decoded by the decoder
// that shows it (DecodeMpeg, its colour conversion included), against the picture the
// stream was made from at the stream's size.
#include <cstdint>
#include <string>

#include "common/bytes.h"
#include "common/error.h"
#include "common/picture_bitmap.h"

namespace zelmor {

// PSNR in dB over the red, green and blue samples of every pixel: 10 log10(255^2 / mean
// squared error); 99 for equal pictures. Errors: a stream that does not decode, or that
// decodes to another size than `source`'s.
[[nodiscard]] Result<double> ShownRgbPsnr(ByteView stream, const PictureBitmap& source);

// The page's line for a replaced picture: "画质 36.9 dB, 29675 / 29696 字节".
[[nodiscard]] std::string QualityText(double rgbPsnr, std::int64_t bytes, std::int64_t budget);

}  // namespace zelmor
