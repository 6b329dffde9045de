#include "common/bmp.h"

#include <algorithm>
#include <string>

namespace zelmor {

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
