#pragma once
// Tables of ISO/IEC 11172-2 used by the intra picture encoder: the default intra
// quantiser matrix, the zigzag scan and the variable-length codes of intra blocks.
#include <array>
#include <cstdint>

namespace zelmor::mpeg {

// Default intra quantiser matrix, in natural (row-major) order.
inline constexpr std::array<std::uint8_t, 64> kDefaultIntraMatrix = {
    8,  16, 19, 22, 26, 27, 29, 34,  //
    16, 16, 22, 24, 27, 29, 34, 37,  //
    19, 22, 26, 27, 29, 34, 34, 38,  //
    22, 22, 26, 27, 29, 34, 37, 40,  //
    22, 26, 27, 29, 32, 35, 40, 48,  //
    26, 27, 29, 32, 35, 40, 48, 58,  //
    26, 27, 29, 34, 38, 46, 56, 69,  //
    27, 29, 35, 38, 46, 56, 69, 83,
};

// Natural position of each coefficient in zigzag order.
inline constexpr std::array<std::uint8_t, 64> kZigzag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,   //
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,  //
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,  //
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

struct Code {
    std::uint16_t bits;
    std::uint8_t length;  // 0: no code
};

// dct_dc_size_luminance and dct_dc_size_chrominance, by size 0 to 8.
inline constexpr std::array<Code, 9> kDcSizeLuma = {{
    {0b100, 3}, {0b00, 2}, {0b01, 2}, {0b101, 3}, {0b110, 3},
    {0b1110, 4}, {0b11110, 5}, {0b111110, 6}, {0b1111110, 7},
}};
inline constexpr std::array<Code, 9> kDcSizeChroma = {{
    {0b00, 2}, {0b01, 2}, {0b10, 2}, {0b110, 3}, {0b1110, 4},
    {0b11110, 5}, {0b111110, 6}, {0b1111110, 7}, {0b11111110, 8},
}};

// dct_coeff_next without the sign bit, by run, for levels 1 upwards.
inline constexpr int kMaxRun = 31;
inline constexpr int kMaxTableLevel = 40;
inline constexpr std::array<std::uint8_t, 32> kMaxLevelOfRun = {
    40, 18, 5, 4, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
};
inline constexpr Code kRun0[40] = {
    {0x3, 2},   {0x4, 4},   {0x5, 5},   {0x6, 7},   {0x26, 8},  {0x21, 8},  {0xa, 10},  {0x1d, 12},
    {0x18, 12}, {0x13, 12}, {0x10, 12}, {0x1a, 13}, {0x19, 13}, {0x18, 13}, {0x17, 13}, {0x1f, 14},
    {0x1e, 14}, {0x1d, 14}, {0x1c, 14}, {0x1b, 14}, {0x1a, 14}, {0x19, 14}, {0x18, 14}, {0x17, 14},
    {0x16, 14}, {0x15, 14}, {0x14, 14}, {0x13, 14}, {0x12, 14}, {0x11, 14}, {0x10, 14}, {0x18, 15},
    {0x17, 15}, {0x16, 15}, {0x15, 15}, {0x14, 15}, {0x13, 15}, {0x12, 15}, {0x11, 15}, {0x10, 15},
};
inline constexpr Code kRun1[18] = {
    {0x3, 3},   {0x6, 6},   {0x25, 8},  {0xc, 10},  {0x1b, 12}, {0x16, 13}, {0x15, 13}, {0x1f, 15}, {0x1e, 15},
    {0x1d, 15}, {0x1c, 15}, {0x1b, 15}, {0x1a, 15}, {0x19, 15}, {0x13, 16}, {0x12, 16}, {0x11, 16}, {0x10, 16},
};
inline constexpr Code kRun2[5] = {{0x5, 4}, {0x4, 7}, {0xb, 10}, {0x14, 12}, {0x14, 13}};
inline constexpr Code kRun3[4] = {{0x7, 5}, {0x24, 8}, {0x1c, 12}, {0x13, 13}};
inline constexpr Code kRun4[3] = {{0x6, 5}, {0xf, 10}, {0x12, 12}};
inline constexpr Code kRun5[3] = {{0x7, 6}, {0x9, 10}, {0x12, 13}};
inline constexpr Code kRun6[3] = {{0x5, 6}, {0x1e, 12}, {0x14, 16}};
// Runs 7 to 16: levels 1 and 2.
inline constexpr Code kRuns7To16[10][2] = {
    {{0x4, 6}, {0x15, 12}},  {{0x7, 7}, {0x11, 12}},  {{0x5, 7}, {0x11, 13}},  {{0x27, 8}, {0x10, 13}},
    {{0x23, 8}, {0x1a, 16}}, {{0x22, 8}, {0x19, 16}}, {{0x20, 8}, {0x18, 16}}, {{0xe, 10}, {0x17, 16}},
    {{0xd, 10}, {0x16, 16}}, {{0x8, 10}, {0x15, 16}},
};
// Runs 17 to 31: level 1.
inline constexpr Code kRuns17To31[15] = {
    {0x1f, 12}, {0x1a, 12}, {0x19, 12}, {0x17, 12}, {0x16, 12}, {0x1f, 13}, {0x1e, 13}, {0x1d, 13},
    {0x1c, 13}, {0x1b, 13}, {0x1f, 16}, {0x1e, 16}, {0x1d, 16}, {0x1c, 16}, {0x1b, 16},
};

inline constexpr Code kEndOfBlock = {0b10, 2};
inline constexpr Code kEscape = {0b000001, 6};

// The code of (run, level) for level >= 1, or length 0 when it needs the escape.
constexpr Code AcCode(int run, int level) {
    if (run < 0 || run > kMaxRun || level < 1 || level > kMaxLevelOfRun[run]) return {0, 0};
    switch (run) {
        case 0: return kRun0[level - 1];
        case 1: return kRun1[level - 1];
        case 2: return kRun2[level - 1];
        case 3: return kRun3[level - 1];
        case 4: return kRun4[level - 1];
        case 5: return kRun5[level - 1];
        case 6: return kRun6[level - 1];
        default: break;
    }
    if (run <= 16) return kRuns7To16[run - 7][level - 1];
    return kRuns17To31[run - 17];
}

}  // namespace zelmor::mpeg
