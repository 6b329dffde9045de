/*
 * Decodes the first picture of an MPEG-1 or MPEG-2 video stream. Prepare finds the first start
 * code, gathers the video payloads when the input is a program stream, and locates the sequence
 * header and the first picture. DecodeSamples hands libavcodec one packet, from that sequence
 * header through the end of the picture, and copies out the planar samples. Upsample brings both
 * chroma planes to luma size, and DecodeMpeg converts the samples with fixed-point factors into a
 * bottom-up BMP image. DecodeMpegPicture reads that image back into a PictureBitmap, and
 * heldMatrix carries the colour matrix from one call to the next.
 */
#include "decoder/mpeg_decoder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "common/bmp.h"
#include "decoder/avcodec_library.h"
#include "decoder/mpeg_stream.h"

namespace zelmor {
namespace {

// Factors (crv, cbu, cgu, cgv) by matrix_coefficients 0 to 7.
constexpr std::array<std::array<std::int32_t, 4>, 8> kColourFactors = {{
    {117504, 138453, 13954, 34903},
    {117504, 138453, 13954, 34903},
    {104597, 132201, 25675, 53279},
    {104597, 132201, 25675, 53279},
    {104448, 132798, 24759, 53109},
    {104597, 132201, 25675, 53279},
    {104597, 132201, 25675, 53279},
    {117579, 136230, 16907, 35559},
}};
// The table row used for every MPEG-1 stream and for any matrix value outside 0 to 7.
constexpr int kMpeg1Matrix = 5;

// The matrix of the last stream that gave one; 0 before any.
std::atomic<int> heldMatrix{0};

std::uint8_t Clip(std::int32_t v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// What Prepare hands to DecodeSamples; the positions in `headers` are offsets into `video`, not
// into the caller's stream.
struct Input {
    std::vector<std::uint8_t> video;  // the elementary stream from its first start code
    mpeg::VideoHeaders headers;
};

// Only the first length - 1 bytes count, and never more than the stream holds: length 10 over a
// 100-byte stream leaves 9 bytes. A first start code of a pack (BA) or a video packet (E0) marks a
// program stream whose video payloads are gathered first; any other code is taken as the start of
// an elementary stream. A side of 0 or one above kMaxDecodedSide is refused.
[[nodiscard]] std::optional<Input> Prepare(ByteView stream, std::int32_t length) {
    if (length < 2) return std::nullopt;
    const ByteView usable = stream.first(std::min<std::size_t>(stream.size(), static_cast<std::size_t>(length) - 1));
    const auto first = mpeg::FindStartCode(usable, 0);
    // A start code also needs its code byte, so 00 00 01 as the last three bytes is not enough.
    if (!first || *first + 4 > usable.size()) return std::nullopt;
    Input input;
    const std::uint8_t code = usable[*first + 3];
    const ByteView from = usable.subspan(*first);
    if (code == 0xBA || code == 0xE0) input.video = mpeg::UnwrapProgramStream(from);
    else input.video.assign(from.begin(), from.end());
    auto headers = mpeg::ScanToFirstPicture(input.video);
    if (!headers || headers->width < 1 || headers->height < 1 || headers->width > kMaxDecodedSide ||
        headers->height > kMaxDecodedSide)
        return std::nullopt;
    input.headers = *headers;
    return input;
}

// Tightly packed copies of the decoder's planes: each row is exactly the plane's width, without
// libavcodec's line padding.
struct Planes {
    std::int32_t width = 0, height = 0, chromaShiftX = 0, chromaShiftY = 0;
    std::vector<std::uint8_t> y, cb, cr;  // chroma at (width >> shift) rounded up
};

// The library once loaded (the deleters below are called only after it was).
const AvcodecLibrary& Loaded() { return **LoadAvcodecLibrary(); }

// The loaded library's MPEG-1/2 video decoder, or why there is none.
[[nodiscard]] Result<const AVCodec*> FindMpegDecoder() {
    const auto& av = LoadAvcodecLibrary();
    if (!av) return unexpected(av.error());
    const AVCodec* codec = (*av)->avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
    if (!codec) return Fail(ErrorCode::NotFound, std::string("共享库 ") + ZELMOR_AVCODEC_SONAME + " 没有 MPEG-1/2 视频解码器");
    return codec;
}

// The decoded samples of the first picture, through libavcodec; nothing when it gives none.
[[nodiscard]] std::optional<Planes> DecodeSamples(const Input& input) {
    const auto codec = FindMpegDecoder();
    if (!codec) return std::nullopt;
    const AvcodecLibrary* av = &Loaded();
    // Each object is freed through the loaded library on every return path; unique_ptr skips the
    // deleter for a null pointer, and a failed allocation is caught just below.
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> context(
        av->avcodec_alloc_context3(*codec), [](AVCodecContext* c) { Loaded().avcodec_free_context(&c); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av->av_frame_alloc(), [](AVFrame* f) { Loaded().av_frame_free(&f); });
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av->av_packet_alloc(), [](AVPacket* p) { Loaded().av_packet_free(&p); });
    if (!context || !frame || !packet) return std::nullopt;
    // One decoding thread, so frame threading cannot hold the picture back past the flush below.
    context->thread_count = 1;
    if (av->avcodec_open2(context.get(), *codec, nullptr) < 0) return std::nullopt;

    // The sequence header, what follows it up to the end of the first picture, and a
    // sequence end code so that the picture comes out at once.
    const auto& h = input.headers;
    // Example: a sequence header at offset 0 and a picture ending at 1000 give a 1004-byte packet
    // once the end code is added. The INT32_MAX test keeps the int size passed to av_new_packet
    // from overflowing.
    const std::size_t bytes = h.pictureEnd - h.sequenceStart;
    constexpr std::uint8_t kEnd[4] = {0, 0, 1, 0xB7};
    if (bytes + 4 > static_cast<std::size_t>(INT32_MAX) || av->av_new_packet(packet.get(), static_cast<int>(bytes + 4)) < 0)
        return std::nullopt;
    std::copy_n(input.video.begin() + static_cast<std::ptrdiff_t>(h.sequenceStart), bytes, packet->data);
    std::copy_n(kEnd, 4, packet->data + bytes);

    std::optional<Planes> planes;
    // Receives frames until one is usable. Frames that are not three-component, are RGB, have a
    // first plane that is not 8 bits deep, or are empty are passed over.
    auto take = [&] {
        while (!planes && av->avcodec_receive_frame(context.get(), frame.get()) == 0) {
            const AVPixFmtDescriptor* format = av->av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
            if (!format || format->nb_components != 3 || (format->flags & AV_PIX_FMT_FLAG_RGB) ||
                format->comp[0].depth != 8 || frame->width < 1 || frame->height < 1)
                continue;
            Planes p;
            p.width = frame->width;
            p.height = frame->height;
            p.chromaShiftX = format->log2_chroma_w;
            p.chromaShiftY = format->log2_chroma_h;
            // Copies `rows` rows of `w` bytes, dropping the linesize padding after each row.
            auto copy = [&](int index, int w, int rows, std::vector<std::uint8_t>& out) {
                out.resize(static_cast<std::size_t>(w) * rows);
                for (int r = 0; r < rows; ++r)
                    std::copy_n(frame->data[index] + static_cast<std::ptrdiff_t>(r) * frame->linesize[index], w,
                                out.data() + static_cast<std::size_t>(r) * w);
            };
            // Chroma sizes round up: a 7-pixel width with a horizontal shift of 1 gives 4 chroma
            // columns, the same count Upsample indexes.
            const int chromaWidth = AV_CEIL_RSHIFT(p.width, p.chromaShiftX);
            const int chromaHeight = AV_CEIL_RSHIFT(p.height, p.chromaShiftY);
            copy(0, p.width, p.height, p.y);
            copy(1, chromaWidth, chromaHeight, p.cb);
            copy(2, chromaWidth, chromaHeight, p.cr);
            planes = std::move(p);
        }
    };
    // The packet alone may already yield the picture. If it does not, sending null starts
    // draining, which releases any frame the decoder still holds.
    if (av->avcodec_send_packet(context.get(), packet.get()) == 0) take();
    if (!planes && av->avcodec_send_packet(context.get(), nullptr) == 0) take();
    return planes;
}

// A chroma plane brought to luma resolution. With half resolution each luma sample
// lies a quarter of a chroma sample from its nearest chroma sample, which takes 3/4.
std::vector<std::int32_t> Upsample(const std::vector<std::uint8_t>& plane, std::int32_t width, std::int32_t height,
                                   int shiftX, int shiftY) {
    const std::int32_t planeWidth = AV_CEIL_RSHIFT(width, shiftX), planeHeight = AV_CEIL_RSHIFT(height, shiftY);
    // Reads outside the plane repeat its nearest edge sample, so the outer luma columns and rows
    // pair their chroma sample with itself.
    auto at = [&](std::int32_t r, std::int32_t c) {
        r = std::clamp(r, 0, planeHeight - 1);
        c = std::clamp(c, 0, planeWidth - 1);
        return std::int32_t{plane[static_cast<std::size_t>(r) * planeWidth + c]};
    };
    // Horizontal pass, scaled by 4.
    std::vector<std::int32_t> wide(static_cast<std::size_t>(width) * planeHeight);
    for (std::int32_t r = 0; r < planeHeight; ++r)
        for (std::int32_t x = 0; x < width; ++x) {
            std::int32_t v;
            // Even x takes the chroma sample to its left as the far one, and odd x the one to its
            // right. Example: for the chroma row 100, 200, x=0 gives 400, x=1 gives 3×100+200=500,
            // x=2 gives 3×200+100=700 and x=3 gives 800, each four times the blended value.
            if (shiftX == 0) v = 4 * at(r, x);
            else v = 3 * at(r, x >> 1) + at(r, (x & 1) ? (x >> 1) + 1 : (x >> 1) - 1);
            wide[static_cast<std::size_t>(r) * width + x] = v;
        }
    std::vector<std::int32_t> full(static_cast<std::size_t>(width) * height);
    for (std::int32_t y = 0; y < height; ++y) {
        // Rows choose near and far the same way; with no vertical subsampling, both are the row
        // itself.
        const std::int32_t near = shiftY == 0 ? y : y >> 1;
        const std::int32_t far = std::clamp(shiftY == 0 ? y : ((y & 1) ? near + 1 : near - 1), 0, planeHeight - 1);
        for (std::int32_t x = 0; x < width; ++x) {
            const std::int32_t a = wide[static_cast<std::size_t>(std::min(near, planeHeight - 1)) * width + x];
            const std::int32_t b = wide[static_cast<std::size_t>(far) * width + x];
            // Vertical blending multiplies by 4 again, so the sum is divided by 16 with rounding;
            // without it, only the horizontal factor of 4 is removed. Example: 500 in both rows
            // gives (1500+500+8)/16 = 125.
            full[static_cast<std::size_t>(y) * width + x] = shiftY == 0 ? (a + 2) / 4 : (3 * a + b + 8) / 16;
        }
    }
    return full;
}

}  // namespace

// Computed in 64 bits so that large sizes cannot overflow. Example: width 100 rounds to 112, so
// height 10 needs 3×112×10 = 3360 pixel bytes plus the header.
std::int64_t DecodedBitmapBytes(std::int32_t width, std::int32_t height) {
    return kBmpHeaderBytes + 3 * std::int64_t{DecodedBitmapWidth(width)} * height;
}

int DecodeMpeg(ByteView stream, std::int32_t length, MutableByteView bitmap, PictureSizePair& size) {
    const auto input = Prepare(stream, length);
    if (!input) return 0;
    const std::int32_t width = input->headers.width, height = input->headers.height;
    const std::int32_t roundedWidth = DecodedBitmapWidth(width);
    // Checked before decoding, so a short buffer costs no decoder call and is left untouched.
    if (static_cast<std::int64_t>(bitmap.size()) < DecodedBitmapBytes(width, height)) return 0;
    const auto planes = DecodeSamples(*input);
    if (!planes) return 0;

    // MPEG-1 always uses kMpeg1Matrix, and MPEG-2 with a colour description uses that
    // description's value. MPEG-2 without one keeps whatever the previous call stored, which is 0
    // before any call. The choice is stored back even when it came from the held value.
    int matrix = heldMatrix.load();
    if (!input->headers.mpeg2) matrix = kMpeg1Matrix;
    else if (input->headers.matrixCoefficients) matrix = *input->headers.matrixCoefficients;
    heldMatrix.store(matrix);
    // Reserved values index no row of the table; they take the standard's default.
    const auto& factors = kColourFactors[static_cast<std::size_t>(matrix >= 0 && matrix <= 7 ? matrix : kMpeg1Matrix)];
    const std::int32_t crv = factors[0], cbu = factors[1], cgu = factors[2], cgv = factors[3];

    // The decoder's frame can differ in size from the sequence header's; the source indexes below
    // clamp to the frame.
    const std::int32_t decodedWidth = planes->width, decodedHeight = planes->height;
    const auto cb = Upsample(planes->cb, decodedWidth, decodedHeight, planes->chromaShiftX, planes->chromaShiftY);
    const auto cr = Upsample(planes->cr, decodedWidth, decodedHeight, planes->chromaShiftX, planes->chromaShiftY);

    const std::uint32_t pixelBytes = static_cast<std::uint32_t>(3 * std::int64_t{roundedWidth} * height);
    (void)WriteBmp24Header(bitmap, roundedWidth, height, static_cast<std::uint32_t>(kBmpHeaderBytes) + pixelBytes,
                           pixelBytes);
    for (std::int32_t row = 0; row < height; ++row) {
        // Rows and columns past what the decoder gave repeat its last ones.
        const std::int32_t sourceRow = std::min(row, decodedHeight - 1);
        // BMP rows run bottom-up, so picture row 0 lands in the last row of the pixel area.
        // Example: with height 10, row 0 starts 9×3×roundedWidth bytes past the header.
        std::uint8_t* out = bitmap.data() + kBmpHeaderBytes + std::int64_t{height - 1 - row} * 3 * roundedWidth;
        for (std::int32_t x = 0; x < roundedWidth; ++x) {
            const std::size_t at = static_cast<std::size_t>(sourceRow) * decodedWidth +
                                   static_cast<std::size_t>(std::min({x, width - 1, decodedWidth - 1}));
            // Each channel adds a rounding term and shifts right by 16 bits before clipping;
            // out[0] takes the Cb term, out[1] both terms and out[2] the Cr term.
            const std::int32_t y = 76309 * (planes->y[at] - 16);
            const std::int32_t u = cb[at] - 128, v = cr[at] - 128;
            out[3 * x] = Clip((y + cbu * u + 32786) >> 16);
            out[3 * x + 1] = Clip((y - cgu * u - cgv * v + 32768) >> 16);
            out[3 * x + 2] = Clip((y + crv * v + 32768) >> 16);
        }
    }
    size.width = roundedWidth;
    size.height = height;
    return 1;
}

Result<PictureSizePair> PeekMpegPictureSize(ByteView stream) {
    // The +1 makes Prepare's length - 1 cover the whole stream, and the INT32_MAX - 1 cap keeps
    // the sum inside int32. Example: a 500-byte stream gives length 501.
    const std::int32_t length = static_cast<std::int32_t>(std::min<std::size_t>(stream.size(), INT32_MAX - 1)) + 1;
    const auto input = Prepare(stream, length);
    if (!input) return Fail(ErrorCode::CorruptData, "码流中没有可解码的画面");
    return PictureSizePair{input->headers.width, input->headers.height};
}

Result<PictureBitmap> DecodeMpegPicture(ByteView stream, std::int32_t length, DecodedWidth readWidth) {
    // The size is peeked over the whole stream, while DecodeMpeg reads only length - 1 bytes; the
    // size check after decoding catches a picture on which the two disagree.
    const auto size = PeekMpegPictureSize(stream);
    if (!size) return unexpected(size.error());
    const std::int32_t height = size->height;
    const std::int32_t width = readWidth == DecodedWidth::Picture ? size->width : DecodedBitmapWidth(size->width);
    // DecodedBitmapBytes rounds the width itself, so both DecodedWidth choices get the same buffer
    // size.
    std::vector<std::uint8_t> bitmap(static_cast<std::size_t>(DecodedBitmapBytes(width, height)));
    PictureSizePair decoded;
    if (DecodeMpeg(stream, length, bitmap, decoded) == 0) {
        // A zero result is put down to the library when it cannot be loaded, and to the data
        // otherwise.
        if (auto available = MpegDecoderAvailable(); !available) return unexpected(available.error());
        return Fail(ErrorCode::CorruptData, "画面无法解码");
    }
    // What DecodeMpeg wrote: `height` rows bottom-up of DecodedBitmapWidth(width) pixels.
    if (decoded.width != DecodedBitmapWidth(size->width) || decoded.height != height)
        return Fail(ErrorCode::CorruptData, "解码的画面小于序列头给出的大小");
    PictureBitmap picture(width, height, kBlack);
    const std::int64_t rowLength = 3 * std::int64_t{decoded.width};
    for (std::int32_t y = 0; y < height; ++y) {
        // Reads the bottom-up bitmap top-down and reverses each pixel's three bytes from
        // blue-green-red. With DecodedWidth::Picture, the padding columns are left out.
        const std::uint8_t* in = bitmap.data() + kBmpHeaderBytes + (height - 1 - y) * rowLength;
        std::uint8_t* out = picture.Row(y);
        for (std::int32_t x = 0; x < width; ++x, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    return picture;
}

Result<PictureBitmap> DecodeMpegPicture(ByteView stream, DecodedWidth width) {
    const std::int32_t length = static_cast<std::int32_t>(std::min<std::size_t>(stream.size(), INT32_MAX - 1)) + 1;
    return DecodeMpegPicture(stream, length, width);
}

Status MpegDecoderAvailable() {
    if (auto codec = FindMpegDecoder(); !codec) return unexpected(codec.error());
    return {};
}

}  // namespace zelmor
