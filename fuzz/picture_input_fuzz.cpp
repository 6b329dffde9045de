// Fuzz target for the picture import's input stage: any file taken as a BMP file image
// (when it starts with "B") or decoded as a JPEG, then scaled and converted into the
// planes the encoder takes, exactly as the fit search does before its first attempt.
#include <cstddef>
#include <cstdint>

#include "common/bmp.h"
#include "fuzz_checks.h"
#include "picture/picture_fit.h"
#include "picture/resample.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelmor;
    const ByteView file(data, size);
    auto bmp = PictureFileToBmp(file);
    if (bmp) {
        auto layout = ReadBmp24Layout(*bmp, kMaxSourceSide);
        fuzz::Expect(layout.has_value(), "an accepted picture is a whole 24-bit bitmap");
        fuzz::Expect(BmpFileBytes(layout->width, layout->height) <= static_cast<std::int64_t>(bmp->size()),
                     "every row present");
    }
    // Budget 0: the search stops after reading, scaling and converting the picture.
    auto outcome = EncodePictureBytesToFit(0, file, PictureDimensions{48, 32}, MutableByteView{});
    fuzz::Expect(outcome.has_value() == bmp.has_value(), "the input stage takes what the reader takes");
    if (outcome) fuzz::Expect(outcome->bytes == 0, "no stream without a budget");
    return 0;
}
