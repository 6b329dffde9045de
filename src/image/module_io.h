#pragma once
// Module export, import and save. Exports and the save write files (atomically);
// imports change only the image buffer, and only inside the module's room.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"
#include "common/file_io.h"
#include "image/image_check.h"
#include "image/lzma_packing.h"
#include "image/module_table.h"

namespace zelmor {

// The module's data: the length - 112 bytes after its header, unpacked when packed.
// Module 0 (the boot loader) is refused with "请使用按段导出!".
[[nodiscard]] Result<std::vector<std::uint8_t>> ModuleData(const ModuleTable& table, int i, ByteView image);
// The same with what unpacking found: a plain module's data is complete; a packed one's
// says whether its stream gave every byte its header states, and the decoder's code.
[[nodiscard]] Result<UnpackedData> ReadModuleData(const ModuleTable& table, int i, ByteView image);
// The whole segment: nextOffset bytes from the module's start (empty for nextOffset 0).
[[nodiscard]] Result<std::vector<std::uint8_t>> ModuleSegment(const ModuleTable& table, int i, ByteView image);

// What an export of module i gives (the window's and the page's): its whole segment, or its
// data (ReadModuleData: a broken packed stream gives what the decoder produced, and
// `problem` says why, in PackedStreamProblem's words; empty otherwise).
struct ModuleExport {
    std::vector<std::uint8_t> bytes;
    std::string problem;
};
[[nodiscard]] Result<ModuleExport> ExportedModuleData(const ModuleTable& table, int i, ByteView image, bool segment);

// The module file's name in `folder`: the module name made safe (never empty, no separators).
[[nodiscard]] std::filesystem::path ModuleFilePath(const ModuleTable& table, int i, const std::filesystem::path& folder);

// Write the module file in `folder` (`options` name the files it must not replace); return its path.
[[nodiscard]] Result<std::filesystem::path> ExportModule(const ModuleTable& table, int i, ByteView image,
                                                         const std::filesystem::path& folder,
                                                         const WriteOptions& options = {});
[[nodiscard]] Result<std::filesystem::path> ExportSegment(const ModuleTable& table, int i, ByteView image,
                                                          const std::filesystem::path& folder,
                                                          const WriteOptions& options = {});

// Imports `file` as module i's data: packed again for a packed module (the data region
// filled with 0xFF first, the length field set to the packed size + 112); copied for a
// plain module (the length field grows to n + 112 when n passes the current data; a
// shorter file leaves it and the bytes after it, unless `shorter` is SetsLength: a mod's
// module entry carries the module's length, so the field becomes n + 112 either way). For
// module 0 the file replaces the image from offset 0. Refused, image unchanged, when it
// does not fit the room.
enum class ShorterData { KeepsLength, SetsLength };
[[nodiscard]] Status ImportModule(const ModuleTable& table, ByteView file, int i, MutableByteView image,
                                  ShorterData shorter = ShorterData::KeepsLength);
// The largest file an import into module i could ever take, known before the file is read:
// the room up to the next module for a plain module, kMaxUnpackedBytes for a packed one
// (whose packed form must then fit the room), the segment for a segment import (`segment`),
// the image for module 0; and the import's message for a file past it. 0 for no module.
struct ImportLimit {
    std::int64_t bytes = 0;
    std::string message;
};
[[nodiscard]] ImportLimit ImportFileLimit(const ModuleTable& table, int i, std::int64_t imageSize, bool segment);

// Reads the file for an import into module i: a regular file (NotRegularFile otherwise)
// within ImportFileLimit, refused from its size before it is read (DoesNotFit, or TooLarge
// past kMaxUnpackedBytes, with the import's own message).
// The same refusal from a file's size alone, for a file that is not read from a path (the
// page's picked file): before any of it is read.
[[nodiscard]] Status CheckImportFileSize(const ModuleTable& table, int i, std::int64_t imageSize, bool segment,
                                         std::uint64_t size);
[[nodiscard]] Result<std::vector<std::uint8_t>> ReadImportFile(const std::filesystem::path& path, const ModuleTable& table,
                                                               int i, std::int64_t imageSize, bool segment);

// Copies `file` over module i from its first header byte; refused when it passes nextOffset
// (or, for a last module with nextOffset 0, the image's end).
[[nodiscard]] Status ImportSegment(const ModuleTable& table, ByteView file, int i, MutableByteView image);

struct SaveOptions {
    bool allowDamaged = false;          // write a damaged image on purpose
    std::vector<ImportedData> imports;  // what the edits since the open put into modules
    std::vector<std::filesystem::path> inputs;  // files the output must never replace
};
struct SaveReport {
    std::vector<std::string> damage;  // what is damaged (only with allowDamaged)
    std::vector<std::uint8_t> bytes;  // the saved bytes, when the save is to memory
};

// The verified save. Walks the buffer again, refuses a damaged image (chain or packed
// stream, FindDamage) unless `allowDamaged`, recomputes every CRC in the buffer and
// writes it whole to `path` (atomically). Before the rename the written bytes are read
// back and walked: they must equal the buffer, the chain must be whole (with
// `allowDamaged`: reach no less far than before), every CRC must be right and every
// import must still be held; otherwise the temporary file is removed and the error
// returned. The writer refuses a target that is one of `options.inputs` or not a regular
// file. `table` is the walk of the saved bytes afterwards. With no `path` the save is to
// memory (the page's download): nothing is written, and the copy in the report's `bytes`
// passes the same checks as the read-back file.
[[nodiscard]] Result<SaveReport> SaveImage(ModuleTable& table, MutableByteView image,
                                           const std::optional<std::filesystem::path>& path, const SaveOptions& options = {});

}  // namespace zelmor
