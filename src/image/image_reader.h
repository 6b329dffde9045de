#pragma once
// Reading an image for a report in one pass: the file is opened once and comes in with
// large read() calls into the one buffer the report then works on, and each piece, while
// it is still in the cache, goes through the CRCs of the modules it belongs to and the
// image-wide search for the GB2312 map pattern. The walk afterwards takes those CRCs
// instead of reading the bytes a second time.
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "image/module_table.h"

namespace zelmor {

struct ScannedImage {
    std::vector<std::uint8_t> bytes;
    ModuleTable table;  // walked; `mapSearch` holds the map search made while reading
};

// Reads `path` whole, refusing before a byte is read anything but a regular file and a
// file larger than `limit` (the message names `limitName`), and a file that changes size
// while it is read (ReadInputFile); refuses it (NotAnImage)
// without "bootloader" at offset 16, and walks it.
// `pattern` is searched from `searchFrom` while reading (inner bytes 0x3F match any
// byte, as FindPattern does); the first match, or -1, lands in `table.mapSearch`.
[[nodiscard]] Result<ScannedImage> ReadAndWalkImage(const std::filesystem::path& path, std::uint64_t limit,
                                                    std::string_view limitName, ByteView pattern, std::int64_t searchFrom);

}  // namespace zelmor
