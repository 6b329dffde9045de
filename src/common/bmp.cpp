#include "common/bmp.h"

#include <algorithm>
#include <string>

namespace zelmor {

Result<BmpLayout> ReadBmp24Layout(ByteView bytes, std::int32_t maxSide) {
    if (bytes.size() < static_cast<std::size_t>(kBmpHeaderBytes) || bytes[0] != 'B' || bytes[1] != 'M')
        return Fail(ErrorCode::CorruptData, "不是 BMP 文件");
    const auto offset = ReadLE32(bytes, 10);
    const auto infoSize = ReadLE32(bytes, 14);
    const auto width = ReadLE32(bytes, 18);
    const auto height = ReadLE32(bytes, 22);
    const auto planes = ReadLE16(bytes, 26);
    const auto depth = ReadLE16(bytes, 28);
    const auto compression = ReadLE32(bytes, 30);
    if (!offset || !infoSize || !width || !height || !planes || !depth || !compression)
        return Fail(ErrorCode::CorruptData, "BMP 文件头不完整");
    if (*offset != kBmpHeaderBytes || *infoSize != 40 || *depth != 24 || *compression != 0)
        return Fail(ErrorCode::Unsupported, "只支持 54 字节文件头、24 位、不压缩的 BMP 文件");
    const auto w = static_cast<std::int32_t>(*width);
    const auto h = static_cast<std::int32_t>(*height);
    if (h < 0) return Fail(ErrorCode::Unsupported, "不支持自上而下存放的 BMP 文件");
    if (w <= 0 || h == 0) return Fail(ErrorCode::CorruptData, "BMP 图像尺寸为零");
    if (w > maxSide || h > maxSide)
        return Fail(ErrorCode::TooLarge, "BMP 图像太大: " + std::to_string(w) + "x" + std::to_string(h));
    BmpLayout layout{w, h, BmpRowLength(w)};
    if (!RangeFits(static_cast<std::int64_t>(bytes.size()), kBmpHeaderBytes, layout.rowLength * h))
        return Fail(ErrorCode::CorruptData, "BMP 文件的像素数据不完整");
    return layout;
}

[[nodiscard]] bool WriteBmp24Header(MutableByteView out, std::int32_t width, std::int32_t height, std::uint32_t fileBytes,
                      std::uint32_t pixelBytes) {
    if (out.size() < static_cast<std::size_t>(kBmpHeaderBytes)) return false;
    std::fill(out.begin(), out.begin() + kBmpHeaderBytes, std::uint8_t{0});
    out[0] = 'B';
    out[1] = 'M';
    bool ok = WriteLE32(out, 2, fileBytes);
    ok = ok && WriteLE32(out, 10, static_cast<std::uint32_t>(kBmpHeaderBytes));
    ok = ok && WriteLE32(out, 14, 40);
    ok = ok && WriteLE32(out, 18, static_cast<std::uint32_t>(width));
    ok = ok && WriteLE32(out, 22, static_cast<std::uint32_t>(height));
    ok = ok && WriteLE16(out, 26, 1);
    ok = ok && WriteLE16(out, 28, 24);
    ok = ok && WriteLE32(out, 34, pixelBytes);
    return ok;
}

std::vector<std::uint8_t> MakeBmp24(std::int32_t width, std::int32_t height) {
    const std::int64_t pixels = height * BmpRowLength(width);
    std::vector<std::uint8_t> bmp(static_cast<std::size_t>(kBmpHeaderBytes + pixels), 0);
    (void)WriteBmp24Header(bmp, width, height, static_cast<std::uint32_t>(kBmpHeaderBytes + pixels),
                           static_cast<std::uint32_t>(pixels));
    return bmp;
}

}  // namespace zelmor
