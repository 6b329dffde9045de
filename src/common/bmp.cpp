/*
 * Builds 24-bit BMP files in memory. WriteBmp24Header fills the fixed 54-byte header. EncodeBmp
 * sizes a zeroed buffer, writes that header, then copies each picture row into its bottom-up slot
 * with the byte order of every pixel reversed.
 */
#include "common/bmp.h"

#include <algorithm>

namespace zelmor {

bool WriteBmp24Header(MutableByteView out, std::int32_t width, std::int32_t height, std::uint32_t fileBytes,
                      std::uint32_t pixelBytes) {
    if (out.size() < static_cast<std::size_t>(kBmpHeaderBytes)) return false;
    // Zeroing first leaves every header field not written below at 0, such as compression and
    // resolution.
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

std::vector<std::uint8_t> EncodeBmp(const PictureBitmap& picture) {
    const std::int64_t rowLength = BmpRowLength(picture.width);
    const std::int64_t pixelBytes = picture.height * rowLength;
    std::vector<std::uint8_t> bmp(static_cast<std::size_t>(kBmpHeaderBytes + pixelBytes), 0);
    (void)WriteBmp24Header(bmp, picture.width, picture.height, static_cast<std::uint32_t>(kBmpHeaderBytes + pixelBytes),
                           static_cast<std::uint32_t>(pixelBytes));
    for (std::int64_t r = 0; r < picture.height; ++r) {
        const std::uint8_t* in = picture.Row(r);
        // A positive height in the header means rows are stored bottom-up, so picture row r lands
        // in slot height-1-r; with height 3, row 0 is written last.
        std::uint8_t* out = bmp.data() + kBmpHeaderBytes + (picture.height - 1 - r) * rowLength;
        for (std::int64_t x = 0; x < picture.width; ++x, in += 3, out += 3) {
            // Each three-byte pixel is stored with its first and third bytes swapped. The padding
            // bytes after a row stay zero from the buffer's initialisation.
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    return bmp;
}

}  // namespace zelmor
