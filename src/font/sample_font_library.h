#pragma once
// A realistic font library in the trimmed layout for the sample image: U+25C7 before
// U+4E00, GB2312 hanzi through the closing pair U+9F50 U+9F99, start and end tables,
// glyphs drawn by the glyph canvas (the generator's default settings on the given font
// file), 0xFF room behind them, then the GB2312 map records.
#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"

namespace zelmor {

inline constexpr char kSampleFontPath[] = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
// Where the sample generator puts the blob in the main code data: far enough in that the
// map records lie beyond 0x30000 of the image once the main code starts at 0x10080.
inline constexpr std::int64_t kSampleFontLibraryOffset = 0x40000;

struct SampleFontOptions {
    std::string fontPath = kSampleFontPath;
    int pixelSize = 24;
    // The hanzi are taken evenly from the GB2312 first level until their trimmed glyphs
    // come near this many bytes (the 16-bit end entries allow 65535 in all).
    std::int32_t trimmedBudget = 56000;
};

struct SampleFontLibrary {
    std::vector<std::uint8_t> bytes;
    std::int64_t codeTableStart = 0;  // offset of U+4E00 in `bytes`
    std::int64_t mapTable = 0;        // offset of the map record of B0A2 in `bytes`
    std::int32_t charCount = 0;       // U+4E00 through the closing pair
    std::vector<std::uint16_t> codes;  // those code points
};

// Fails when the font cannot be loaded or a glyph cannot be drawn.
[[nodiscard]] Result<SampleFontLibrary> BuildSampleFontLibrary(const SampleFontOptions& options = {});

}  // namespace zelmor
