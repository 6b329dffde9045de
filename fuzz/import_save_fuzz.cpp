// Fuzz target for the module imports and the save: an arbitrary image, an arbitrary file
// of arbitrary size imported into a module chosen by the input (as data, packed again
// for a packed module, or as a whole segment), then the export of that module and the
// save's CRC fix-up. The save's file write is aimed at a folder that does not exist, so
// every run ends in the write's refusal instead of a disk flush.
//
// Input: index byte, flags byte (bit 0: segment import), 32-bit little-endian file
// length, the file, then the image.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "fuzz_checks.h"
#include "image/module_io.h"
#include "image/module_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelmor;
    fuzz::InputReader input(data, size);
    const std::uint8_t indexByte = input.Byte();
    const std::uint8_t flags = input.Byte();
    const std::uint32_t fileLength = input.Le32();
    const ByteView file = input.Bytes(fileLength);
    const ByteView original = input.Rest();

    std::vector<std::uint8_t> image(original.begin(), original.end());
    ModuleTable table;
    WalkModuleChain(image, table);
    fuzz::CheckTable(table, image);
    // One past the last module names no module, and must be refused.
    const int index = indexByte % (table.count + 1);

    const Status imported = (flags & 1) ? ImportSegment(table, file, index, image)
                                        : ImportModule(table, file, index, image);
    fuzz::Expect(image.size() == original.size(), "an import never changes the image size");
    if (!imported) {
        fuzz::Expect(std::equal(image.begin(), image.end(), original.begin()), "a refused import changes nothing");
        fuzz::Consume(imported.error().message);
    } else if (index > 0) {
        const auto start = static_cast<std::size_t>(table.modules[static_cast<std::size_t>(index)].start);
        fuzz::Expect(std::equal(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(start), original.begin()),
                     "an import writes nothing before its module");
    }

    if (auto exported = ModuleData(table, index, image)) fuzz::Consume(exported->size());
    if (auto segment = ModuleSegment(table, index, image)) fuzz::Consume(segment->size());

    // The save walks the bytes as they are now; damage is let through so the fix-up runs.
    WalkModuleChain(image, table);
    const std::vector<std::uint8_t> beforeSave = image;
    const auto saved = SaveImage(table, image, "/nonexistent-zelmor-fuzz-folder/saved.bin", SaveOptions{true, {}, {}});
    fuzz::Expect(!saved, "the save into a missing folder fails");
    fuzz::CheckOnlyCrcFieldsChanged(beforeSave, image, table);
    return 0;
}
