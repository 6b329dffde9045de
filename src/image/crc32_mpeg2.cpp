#include "image/crc32_mpeg2.h"

#include <array>

namespace zelmor {
namespace {

constexpr std::uint32_t kPolynomial = 0x04C11DB7u;

// Slicing-by-8 tables: tables[0] is the classic byte table; tables[k][n] is the
// register after n followed by k zero bytes, so eight bytes fold in one step.
struct Tables {
    std::array<std::array<std::uint32_t, 256>, 8> t{};
    constexpr Tables() {
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t reg = n << 24;
            for (int step = 0; step < 8; ++step) reg = (reg & 0x80000000u) ? (reg << 1) ^ kPolynomial : reg << 1;
            t[0][n] = reg;
        }
        for (std::uint32_t n = 0; n < 256; ++n)
            for (int k = 1; k < 8; ++k) t[k][n] = (t[k - 1][n] << 8) ^ t[0][t[k - 1][n] >> 24];
    }
};

constexpr Tables kTables{};

}  // namespace

const std::uint32_t* Crc32Table() { return kTables.t[0].data(); }

std::uint32_t UpdateCrc32(std::uint32_t crc, ByteView bytes) {
    const auto& t = kTables.t;
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    while (n >= 8) {
        const std::uint32_t hi = crc ^ ((std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                                        (std::uint32_t{p[2]} << 8) | p[3]);
        crc = t[7][hi >> 24] ^ t[6][(hi >> 16) & 0xFF] ^ t[5][(hi >> 8) & 0xFF] ^ t[4][hi & 0xFF] ^ t[3][p[4]] ^
              t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
        p += 8;
        n -= 8;
    }
    while (n--) crc = (crc << 8) ^ t[0][(crc >> 24) ^ *p++];
    return crc;
}

std::uint32_t CalcCrc32(ByteView bytes) { return UpdateCrc32(kCrcInitial, bytes); }

}  // namespace zelmor
