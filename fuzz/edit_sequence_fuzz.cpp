// Fuzz target for sequences of edits on an open image, as the window and the command
// line make them: module imports, segment imports, font imports of short lists and the
// picture settings, each through the checked edit and followed by the re-walk. After
// every edit the target checks on its own what the edit promised:
// - a refused edit changed nothing: not a byte, not the table, not the font record;
// - an accepted edit changed bytes inside the edited module's room only, moved no module,
//   and left every other module of the chain where and as it was; the state holds the
//   table a fresh walk of the bytes gives; what was imported is where it was put.
//
// The images are the files of fuzz/images/edit_sequence, read once at the start (written
// by the seed test from the image builders: the open finds a font library only when its
// map lies past 192 KiB, too large an input for the mutations to reach the edits).
// Input: the image's number (modulo the number of images), then up to kMaxEdits edits,
// each a kind byte (kind % 4: module import, segment import, font import, settings), an
// argument byte (the module index modulo the module count + 1, or the mode), the
// payload's length (16 bits little-endian) and the payload (the imported file, the
// character list, or the display time as its first byte).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/file_io.h"

#include "edit/image_state.h"
#include "fuzz_checks.h"
#include "image/module_io.h"
#include "image/module_kinds.h"
#include "image/module_table.h"

namespace {

using namespace zelmor;
using fuzz::Expect;

constexpr int kMaxEdits = 6;
// Lists longer than this are cut: every character is drawn, and a few show the import.
constexpr std::size_t kMaxListBytes = 2 + 2 * 160;

enum class Kind { Module, Segment, Font, Settings };

struct Edit {
    Kind kind = Kind::Module;
    std::uint8_t argument = 0;
    ByteView payload;
};

std::int64_t RoomEnd(const ModuleEntry& m, std::int64_t imageSize) {
    return m.nextOffset > 0 ? std::min<std::int64_t>(std::int64_t{m.start} + m.nextOffset, imageSize) : imageSize;
}

bool SameEntry(const ModuleEntry& a, const ModuleEntry& b) {
    return a.id == b.id && a.length == b.length && a.nextOffset == b.nextOffset && a.start == b.start &&
           a.name == b.name && a.date == b.date && a.packed == b.packed;
}

bool SameTable(const ModuleTable& a, const ModuleTable& b) {
    if (a.count != b.count || a.damage != b.damage || a.MainCode() != b.MainCode() || a.Picture() != b.Picture() ||
        a.ModeByte() != b.ModeByte() || a.DwellByte() != b.DwellByte())
        return false;
    for (int i = 0; i < a.count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (!SameEntry(a.modules[k], b.modules[k]) || a.modules[k].crcBad != b.modules[k].crcBad) return false;
    }
    return true;
}

// The module an edit works in, or -1 when it names none (the edit must then be refused).
int EditedModule(const Edit& edit, const ModuleTable& table) {
    switch (edit.kind) {
        case Kind::Module:
        case Kind::Segment: {
            const int i = edit.argument % (table.count + 1);
            return i < table.count ? i : -1;
        }
        case Kind::Font:
            return table.Holder(TablePosition::MainCode);
        case Kind::Settings:
            return table.Holder(TablePosition::ModeByte);
    }
    return -1;
}

Status Apply(const Edit& edit, std::vector<std::uint8_t>& image, ImageState& state) {
    const int index = edit.argument % (state.table.count + 1);
    switch (edit.kind) {
        case Kind::Module: return ImportModuleChecked(image, state, index, edit.payload);
        case Kind::Segment: return ImportSegmentChecked(image, state, index, edit.payload);
        case Kind::Font: {
            auto imported = ImportFontChecked(image, state, edit.payload, RasterSettings{});
            if (!imported) return std::unexpected(imported.error());
            return {};
        }
        case Kind::Settings:
            return StoreSettingsChecked(image, state, edit.argument, edit.payload.empty() ? 0 : edit.payload[0]);
    }
    return {};
}

// What an accepted edit put where it said it would.
void CheckEditHeld(const Edit& edit, int edited, ByteView image, const ModuleTable& table, ByteView mainCode,
                   const FontLibrary& font) {
    const ModuleEntry& m = table.modules[static_cast<std::size_t>(edited)];
    switch (edit.kind) {
        case Kind::Module:
            if (edited == 0) {
                Expect(std::equal(edit.payload.begin(), edit.payload.end(), image.begin()), "the boot loader holds its file");
            } else {
                auto data = ModuleData(table, edited, image);
                Expect(data && data->size() >= edit.payload.size() &&
                           std::equal(edit.payload.begin(), edit.payload.end(), data->begin()),
                       "the module's data begins with the imported file");
            }
            break;
        case Kind::Segment:
            Expect(std::equal(edit.payload.begin(), edit.payload.end(), image.begin() + m.start),
                   "the segment holds its file");
            break;
        case Kind::Settings:
            Expect(table.ModeByte() && image[static_cast<std::size_t>(*table.ModeByte())] == edit.argument,
                   "the mode byte stored");
            Expect(table.DwellByte() &&
                       image[static_cast<std::size_t>(*table.DwellByte())] == (edit.payload.empty() ? 0 : edit.payload[0]),
                   "the display time stored");
            break;
        case Kind::Font: {
            // The library is found where it was, its code table the list.
            Expect(font.located(), "the library found after its import");
            const std::size_t n = (edit.payload.size() - 2) / 2;
            Expect(n <= static_cast<std::size_t>(font.charCount), "the list inside the code table");
            for (std::size_t k = 0; k < n; ++k) {
                const auto unit = ReadLE16(mainCode, font.codeTableStart + 2 * static_cast<std::int64_t>(k));
                Expect(unit && *unit == (edit.payload[2 + 2 * k] | edit.payload[3 + 2 * k] << 8),
                       "the code table holds the list");
            }
            break;
        }
    }
}

void CheckEdit(const Edit& edit, std::vector<std::uint8_t>& image, ImageState& state) {
    const std::vector<std::uint8_t> before = image;
    const ModuleTable tableBefore = state.table;
    const FontLibrary fontBefore = state.font;
    const std::size_t rangesBefore = state.editedRanges.size();
    const int edited = EditedModule(edit, tableBefore);

    const Status applied = Apply(edit, image, state);
    Expect(image.size() == before.size(), "an edit keeps the image size");
    if (!applied) {
        Expect(image == before, "a refused edit changes no byte");
        Expect(SameTable(state.table, tableBefore) && state.font == fontBefore &&
                   state.editedRanges.size() == rangesBefore,
               "a refused edit leaves the state");
        fuzz::Consume(applied.error().message);
        return;
    }
    Expect(edited >= 0, "an accepted edit names a module");
    const auto size = static_cast<std::int64_t>(image.size());
    const ModuleEntry& room = tableBefore.modules[static_cast<std::size_t>(edited)];
    const auto from = static_cast<std::ptrdiff_t>(room.start);
    const auto to = static_cast<std::ptrdiff_t>(RoomEnd(room, size));
    Expect(std::equal(image.begin(), image.begin() + from, before.begin()) &&
               std::equal(image.begin() + to, image.end(), before.begin() + to),
           "an accepted edit changes bytes inside its module's room only");

    ModuleTable walked;
    WalkModuleChain(image, walked);
    fuzz::CheckTable(walked, image);
    Expect(SameTable(walked, state.table), "the state holds the table the bytes give");
    Expect(walked.count == tableBefore.count, "the chain lists the same modules");
    for (int i = 0; i < walked.count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (i == edited) {
            Expect(walked.modules[k].start == room.start && walked.modules[k].nextOffset == room.nextOffset,
                   "the edited module keeps its place and room");
        } else {
            Expect(SameEntry(walked.modules[k], tableBefore.modules[k]), "every other module kept");
        }
    }
    const ByteView mainCode = MainCodeData(image, walked);
    CheckEditHeld(edit, edited, image, walked, mainCode, state.font);
}

std::vector<std::vector<std::uint8_t>>& Images() {
    static std::vector<std::vector<std::uint8_t>> images;
    return images;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::filesystem::path folder = std::filesystem::path(ZELMOR_FUZZ_IMAGES) / "edit_sequence";
    std::vector<std::filesystem::path> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file()) names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        auto bytes = ReadWholeFile(name);
        if (!bytes) fuzz::Broken("an edit sequence image cannot be read");
        Images().push_back(std::move(*bytes));
    }
    if (Images().empty()) {
        std::fprintf(stderr, "no images in %s\n", folder.string().c_str());
        fuzz::Broken("the edit sequence target has images");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InputReader input(data, size);
    const std::vector<std::uint8_t>& seed = Images()[input.Byte() % Images().size()];
    std::vector<Edit> edits;
    while (input.Remaining() > 0 && static_cast<int>(edits.size()) < kMaxEdits) {
        Edit edit;
        edit.kind = static_cast<Kind>(input.Byte() % 4);
        edit.argument = input.Byte();
        edit.payload = input.Bytes(input.Le16());
        if (edit.kind == Kind::Font && edit.payload.size() > kMaxListBytes) edit.payload = edit.payload.first(kMaxListBytes);
        edits.push_back(edit);
    }

    std::vector<std::uint8_t> image(seed.begin(), seed.end());
    ImageState state;
    RewalkImage(image, state, WalkReason::Open);
    for (const Edit& edit : edits) CheckEdit(edit, image, state);
    return 0;
}
