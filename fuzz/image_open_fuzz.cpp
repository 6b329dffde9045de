// Fuzz target for opening an image: the whole analysis that the window and `zelmor info`
// run on a file's bytes. The chain walk with its CRC check, the grid texts, the map
// search and the font library locator (through the opening flow and also straight on the
// main code data, so small inputs reach it), the character list export, the picture
// size and room figures, and the CRC fix-up a save would make.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "font/character_list.h"
#include "font/font_library.h"
#include "fuzz_checks.h"
#include "image/module_crc.h"
#include "image/module_table.h"
#include "picture/picture_module.h"
#include "picture/picture_room.h"

namespace {

using namespace zelmor;
using fuzz::Consume;
using fuzz::Expect;

void CheckLibrary(const FontLibrary& library, ByteView mainCode) {
    if (!library.located()) return;
    const auto size = static_cast<std::int64_t>(mainCode.size());
    Expect(RangeFits(size, library.codeTableStart, 2 * std::int64_t{library.charCount}), "code table inside");
    Expect(RangeFits(size, library.glyphDataStart, library.glyphDataLength), "glyph data inside");
    Expect(library.mapTable < size, "map record inside");
    Consume(FontLibraryJson(library));
    Consume(FontSummaryTexts(library));
    auto list = ExportCharacterListBytes(library, mainCode);
    Expect(list.has_value(), "the located code table exports");
    Expect(list->size() == 2 + 2 * static_cast<std::size_t>(library.charCount), "list length");
}

void AnalysePicture(ByteView image, const ModuleTable& table) {
    const std::int32_t zeroRun = ZeroRunGain(image, table);
    const std::int32_t nextModule = NextModuleGain(table);
    const std::int32_t space = MaxPictureSpace(image, table);
    Expect(zeroRun >= 0, "zero run gain never negative");
    Consume(ProposedPictureSize(space));
    Consume(PictureHeaderSize(image, table));
    const ByteView room = PictureRoomBytes(image, table);
    if (!room.empty()) Expect(room.data() >= image.data() && room.data() + room.size() <= image.data() + image.size(),
                              "picture room inside the image");
    Consume(PlannedPictureBudget(image, table));
    Consume(PictureModuleJson(image, table));
    if (auto info = ReadPictureInfo(image, table, false)) {
        Expect(info->zeroRunGain == zeroRun && info->nextModuleGain == nextModule, "page figures agree");
        Consume(info->module.pictureSize);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView image(data, size);
    // The window refuses a file without "bootloader" at offset 16; the walk takes any
    // bytes, and the fuzzer need not find the name first.
    Consume(HasBootloaderName(image));
    ModuleTable table;
    WalkModuleChain(image, table);
    fuzz::CheckTable(table, image);
    for (int i = 0; i < table.count; ++i) Consume(ModuleGridRow(table.modules[static_cast<std::size_t>(i)]));

    const FontLibrary opened = AnalyseFontLibrary(image, table);
    const ByteView mainCode = MainCodeData(image, table);
    CheckLibrary(opened, mainCode);
    FontLibrary direct;
    const bool located = LocateFontLibrary(direct, mainCode.empty() ? image : mainCode);
    Expect(located == direct.located(), "locator result and record agree");
    CheckLibrary(direct, mainCode.empty() ? image : mainCode);
    Consume(FindMapTable(image));

    AnalysePicture(image, table);

    // A save of the unedited image: only CRC fields may change.
    std::vector<std::uint8_t> saved(image.begin(), image.end());
    ModuleTable fixed = table;
    Consume(FixModuleCrcs(fixed, saved));
    fuzz::CheckOnlyCrcFieldsChanged(image, saved, fixed);
    return 0;
}
