// Fuzz target for the picture import: any file read as the import reads it (BMP, JPEG or
// PNG by its first bytes), then fitted into a small picture with a
// budget taken from the input, so that the scaling, the conversion, the bit-rate search,
// the encoder and the stream writer run on every picture the reader accepts. The stream
// must stay within the budget, leave the output past its end untouched, and decode to
// the size it was encoded at.
//
// Input: width byte, height byte (each gives an even side of 2 to 64), the budget as a
// 16-bit little-endian value (0 stops after reading and converting), then the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/bmp.h"
#include "decoder/mpeg_decoder.h"
#include "fuzz_checks.h"
#include "picture/picture_fit.h"
#include "picture/resample.h"

namespace {

constexpr std::uint8_t kUntouched = 0xA5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelmor;
    fuzz::InputReader input(data, size);
    const std::int32_t width = 2 * (1 + input.Byte() % 32);
    const std::int32_t height = 2 * (1 + input.Byte() % 32);
    const PictureDimensions fitted{width, height};
    const std::int32_t budget = input.Le16();
    const ByteView file = input.Rest();

    auto bmp = PictureFileToBmp(file);
    if (bmp) {
        auto layout = ReadBmp24Layout(*bmp, kMaxSourceSide);
        fuzz::Expect(layout.has_value(), "an accepted picture is a whole 24-bit bitmap");
        fuzz::Expect(BmpFileBytes(layout->width, layout->height) <= static_cast<std::int64_t>(bmp->size()),
                     "every row present");
    }

    // The output holds the budget and a guard behind it that no stream may reach.
    std::vector<std::uint8_t> output(static_cast<std::size_t>(budget) + 64, kUntouched);
    auto outcome = EncodePictureBytesToFit(budget, file, fitted, MutableByteView(output.data(), output.size()));
    fuzz::Expect(outcome.has_value() == bmp.has_value(), "the fit takes what the reader takes");
    if (!outcome) {
        fuzz::Consume(outcome.error().message);
        return 0;
    }
    fuzz::Expect(outcome->size.width == fitted.width && outcome->size.height == fitted.height, "the size asked for");
    fuzz::Expect(outcome->bytes >= 0 && outcome->bytes <= budget, "the stream within the budget");
    fuzz::Expect(std::all_of(output.begin() + outcome->bytes, output.end(), [](std::uint8_t b) { return b == kUntouched; }),
                 "nothing written past the stream");
    if (budget == 0) fuzz::Expect(outcome->bytes == 0 && outcome->attempts == 0, "no stream without a budget");
    if (outcome->bytes == 0) return 0;
    fuzz::Expect(outcome->attempts > 0 && outcome->rate > 0, "a kept stream comes from an attempt");

    // The stream as the picture page reads it back.
    const ByteView stream(output.data(), static_cast<std::size_t>(outcome->bytes));
    auto announced = PeekMpegPictureSize(stream);
    fuzz::Expect(announced && announced->width == fitted.width && announced->height == fitted.height,
                 "the stream announces the size it was encoded at");
    auto decoded = DecodeMpegToBitmap(stream);
    fuzz::Expect(decoded.has_value(), "the stream decodes");
    fuzz::Expect(static_cast<std::int64_t>(decoded->size()) == DecodedBitmapBytes(fitted.width, fitted.height),
                 "the whole picture decoded");
    return 0;
}
