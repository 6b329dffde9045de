#include "image/crc32_mpeg2.h"

#include <array>
#include <cstring>

#include "image/crc32_mpeg2_kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZELMOR_CRC_FOLDING 1
#endif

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

#ifdef ZELMOR_CRC_FOLDING

// x^n mod P as a 32-bit polynomial (bit k is the coefficient of x^k).
constexpr std::uint64_t PowerOfXModP(int n) {
    std::uint32_t r = 1;
    for (int i = 0; i < n; ++i) r = (r & 0x80000000u) ? (r << 1) ^ kPolynomial : r << 1;
    return r;
}

// Folding keeps a 128-bit value V congruent (mod P) to everything read so far, with the
// first message bit as its highest coefficient. Moving V forward by d bits is
// V * x^d = H * x^(d+64) + L * x^d for V's halves H and L; each half times a 32-bit
// constant fits in 96 bits, so the sum stays within 128 and stays congruent.
struct FoldConstants {
    std::uint64_t low;   // x^d mod P, multiplies L
    std::uint64_t high;  // x^(d+64) mod P, multiplies H
};
constexpr FoldConstants ConstantsFor(int distance_bits) {
    return {PowerOfXModP(distance_bits), PowerOfXModP(distance_bits + 64)};
}
constexpr FoldConstants kFold512 = ConstantsFor(512);
constexpr FoldConstants kFold384 = ConstantsFor(384);
constexpr FoldConstants kFold256 = ConstantsFor(256);
constexpr FoldConstants kFold128 = ConstantsFor(128);

__attribute__((target("pclmul,ssse3"))) inline __m128i Load(const std::uint8_t* p) {
    // Reversing the bytes puts the first message bit at bit 127, as the folding wants.
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}

__attribute__((target("pclmul,ssse3"))) inline __m128i Fold(__m128i v, FoldConstants k) {
    const __m128i constants = _mm_set_epi64x(static_cast<long long>(k.high), static_cast<long long>(k.low));
    return _mm_xor_si128(_mm_clmulepi64_si128(v, constants, 0x00), _mm_clmulepi64_si128(v, constants, 0x11));
}

__attribute__((target("pclmul,ssse3"))) std::uint32_t FoldBlocks(std::uint32_t crc, const std::uint8_t* p,
                                                                  std::size_t blocks64, std::size_t* used) {
    // The register's start value is the same as XOR-ing it into the first four message
    // bytes and starting from zero.
    __m128i v0 = _mm_xor_si128(Load(p), _mm_set_epi32(static_cast<int>(crc), 0, 0, 0));
    __m128i v1 = Load(p + 16);
    __m128i v2 = Load(p + 32);
    __m128i v3 = Load(p + 48);
    p += 64;
    for (std::size_t i = 1; i < blocks64; ++i, p += 64) {
        v0 = _mm_xor_si128(Fold(v0, kFold512), Load(p));
        v1 = _mm_xor_si128(Fold(v1, kFold512), Load(p + 16));
        v2 = _mm_xor_si128(Fold(v2, kFold512), Load(p + 32));
        v3 = _mm_xor_si128(Fold(v3, kFold512), Load(p + 48));
    }
    __m128i v = _mm_xor_si128(_mm_xor_si128(Fold(v0, kFold384), Fold(v1, kFold256)), _mm_xor_si128(Fold(v2, kFold128), v3));
    *used = blocks64 * 64;
    // V is congruent to the message read so far, so the register it leaves is that of
    // V's own sixteen bytes, most significant first, fed to a zero register.
    alignas(16) std::uint8_t bytes[16];
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes), _mm_shuffle_epi8(v, reverse));
    return crc32_kernels::UpdateWithTables(0, ByteView(bytes, sizeof bytes));
}

#endif  // ZELMOR_CRC_FOLDING

}  // namespace

namespace crc32_kernels {

std::uint32_t UpdateWithTables(std::uint32_t crc, ByteView bytes) {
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

bool FoldingAvailable() {
#ifdef ZELMOR_CRC_FOLDING
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
    }();
    return available;
#else
    return false;
#endif
}

std::uint32_t UpdateWithFolding(std::uint32_t crc, ByteView bytes) {
#ifdef ZELMOR_CRC_FOLDING
    // Below a few blocks the tables are as quick and the folding's fixed cost is not repaid.
    constexpr std::size_t kMinimum = 256;
    if (bytes.size() >= kMinimum) {
        std::size_t used = 0;
        crc = FoldBlocks(crc, bytes.data(), bytes.size() / 64, &used);
        bytes = bytes.subspan(used);
    }
#endif
    return UpdateWithTables(crc, bytes);
}

}  // namespace crc32_kernels

std::uint32_t UpdateCrc32(std::uint32_t crc, ByteView bytes) {
    return crc32_kernels::FoldingAvailable() ? crc32_kernels::UpdateWithFolding(crc, bytes)
                                             : crc32_kernels::UpdateWithTables(crc, bytes);
}

std::uint32_t CalcCrc32(ByteView bytes) { return UpdateCrc32(kCrcInitial, bytes); }

}  // namespace zelmor
