// Fuzz target for the picture import: any file read as the import reads it (BMP in its
// header and pixel variants, JPEG, PNG), then fitted into a small picture with a budget
// taken from the input, so that the scaling, the conversion, the bit-rate search, the
// rate-distortion quantiser, the encoder and the stream writer run on every picture the
// reader accepts. The stream must stay within the budget, leave the output past its end
// untouched, come out again byte for byte from a fresh analysis of the same planes (its
// length as predicted), and decode to the size it was encoded at. When the budget holds
// the longest stream the size can give, the decoded picture must also be near its source:
// a mean luma error above kFarLumaError (an eighth of the range; checkerboards of
// saturated colours, the worst case of the 4:2:0 chroma, stay below 14) means a stream
// that decodes but does not show the picture.
//
// Input: width byte, height byte (each gives an even side of 2 to 64), the budget as a
// 16-bit little-endian value (0 stops after reading and converting), then the file.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoder/mpeg_decoder.h"
#include "fuzz_checks.h"
#include "picture/colour_convert.h"
#include "picture/mpeg_encoder.h"
#include "picture/picture_fit.h"
#include "picture/picture_input.h"
#include "picture/resample.h"

namespace {

using namespace zelmor;

constexpr std::uint8_t kUntouched = 0xA5;
constexpr double kFarLumaError = 32.0;

// The mean distance of the decoded picture's luma from the encoder's luma plane.
double MeanLumaError(const PictureBitmap& decoded, ByteView planes, PictureDimensions size) {
    double sum = 0;
    for (std::int32_t y = 0; y < size.height; ++y) {
        const std::uint8_t* row = decoded.Row(y);
        for (std::int32_t x = 0; x < size.width; ++x) {
            const std::uint8_t* p = row + 3 * x;  // red, green, blue
            const double luma = 16.0 + (65.481 * p[0] + 128.553 * p[1] + 24.966 * p[2]) / 255.0;
            sum += std::abs(luma - planes[static_cast<std::size_t>(y * size.width + x)]);
        }
    }
    return sum / (static_cast<double>(size.width) * size.height);
}

// The stream the fit kept, written again from a fresh analysis of the picture's planes.
std::vector<std::uint8_t> EncodeAgain(ByteView all, const FitOutcome& outcome, std::int32_t budget) {
    const PictureDimensions size = outcome.size;
    auto picture = MpegIntraPicture::Analyse(all, size.width, size.height);
    fuzz::Expect(picture.has_value(), "the analysis again");
    const std::int64_t predicted = outcome.refined ? picture->PredictLengthWithin(budget) : picture->PredictLength(outcome.rate);
    fuzz::Expect(predicted == outcome.bytes, "the kept stream as long as predicted");
    std::vector<std::uint8_t> stream(static_cast<std::size_t>(MaxMpegStreamBytes(size.width, size.height)));
    auto written = outcome.refined ? picture->EncodeWithin(budget, outcome.rate, stream) : picture->Encode(outcome.rate, stream);
    fuzz::Expect(written.has_value(), "the stream written again");
    stream.resize(static_cast<std::size_t>(*written));
    return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InputReader input(data, size);
    const std::int32_t width = 2 * (1 + input.Byte() % 32);
    const std::int32_t height = 2 * (1 + input.Byte() % 32);
    const PictureDimensions fitted{width, height};
    const std::int32_t budget = input.Le16();
    const ByteView file = input.Rest();

    auto bmp = DecodePictureFile(file);
    if (!bmp) {
        fuzz::Consume(bmp.error().message);
        return 0;
    }
    fuzz::Expect(!PictureFormatName(file).empty(), "an accepted picture has a format name");
    fuzz::Expect(PictureBitmapFits(bmp->width, bmp->height) &&
                     static_cast<std::int64_t>(bmp->pixels.size()) == bmp->RowBytes() * bmp->height,
                 "an accepted picture is a whole bitmap within the limits");

    // The output holds the budget and a guard behind it that no stream may reach.
    std::vector<std::uint8_t> output(static_cast<std::size_t>(budget) + 64, kUntouched);
    auto outcome = EncodeBitmapToFit(budget, *bmp, fitted, MutableByteView(output.data(), output.size()));
    fuzz::Expect(outcome.has_value(), "the fit takes every picture the reader takes");
    fuzz::Expect(outcome->size.width == fitted.width && outcome->size.height == fitted.height, "the size asked for");
    fuzz::Expect(outcome->bytes >= 0 && outcome->bytes <= budget, "the stream within the budget");
    fuzz::Expect(std::all_of(output.begin() + outcome->bytes, output.end(), [](std::uint8_t b) { return b == kUntouched; }),
                 "nothing written past the stream");
    if (budget == 0) fuzz::Expect(outcome->bytes == 0 && outcome->attempts == 0, "no stream without a budget");
    if (outcome->bytes == 0) return 0;
    fuzz::Expect(outcome->attempts > 0 && outcome->rate > 0, "a kept stream comes from an attempt");

    const ByteView stream(output.data(), static_cast<std::size_t>(outcome->bytes));
    auto planes = BitmapPlanes(*bmp, fitted);
    fuzz::Expect(planes.has_value(), "the planes again");
    const std::vector<std::uint8_t> again = EncodeAgain(*planes, *outcome, budget);
    fuzz::Expect(std::equal(stream.begin(), stream.end(), again.begin(), again.end()), "the same stream from the same planes");

    // The stream as the picture page reads it back.
    auto announced = PeekMpegPictureSize(stream);
    fuzz::Expect(announced && announced->width == fitted.width && announced->height == fitted.height,
                 "the stream announces the size it was encoded at");
    auto decoded = DecodeMpegPicture(stream);
    fuzz::Expect(decoded.has_value(), "the stream decodes");
    fuzz::Expect(decoded->width == fitted.width && decoded->height == fitted.height &&
                     static_cast<std::int64_t>(decoded->pixels.size()) == decoded->RowBytes() * decoded->height,
                 "the whole picture decoded at its own size");
    if (budget >= MaxMpegStreamBytes(fitted.width, fitted.height))
        fuzz::Expect(MeanLumaError(*decoded, *planes, fitted) <= kFarLumaError, "the finest stream shows its picture");
    return 0;
}
