#pragma once
// Reading an image for a report in one pass: the file is opened once and comes in with
// large read() calls into the one buffer the report then works on, and each piece, while
// it is still in the cache, goes through the CRCs of the modules it belongs to and to the
// caller's own reader (the font locator's map search). The walk afterwards takes those
// CRCs instead of reading the bytes a second time.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "image/module_table.h"

namespace zelmor {

struct ScannedImage {
    std::vector<std::uint8_t> bytes;
    ModuleTable table;  // walked
};

// Called after each piece with every byte read so far.
using PieceReader = std::function<void(ByteView readSoFar)>;

// Reads `path` whole, refusing before a byte is read anything but a regular file and a
// file larger than `limit` (the message names `limitName`), and a file that changes size
// while it is read (ReadInputFile); refuses it (NotAnImage)
// without "bootloader" at offset 16, and walks it. `alsoRead`, when given, sees each piece
// as it arrives.
[[nodiscard]] Result<ScannedImage> ReadAndWalkImage(const std::filesystem::path& path, std::uint64_t limit,
                                                    std::string_view limitName, const PieceReader& alsoRead = {});

}  // namespace zelmor
