// The document both front ends edit through: every edit, undo, redo and save keeps the
// bytes, the walked state, the settings selection and the unsaved mark in step, and the
// history keeps only what the edits replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "edit/image_document.h"
#include "fixtures/image_builder.h"
#include "fixtures/picture_fixtures.h"
#include "fixtures/picture_image_builder.h"
#include "fixtures/sample_font_library.h"
#include "fixtures/temp_dir.h"
#include "font/character_list.h"
#include "image/module_io.h"
#include "picture/picture_module.h"

namespace zelmor {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;

// boot loader, maincode, the picture (module 2), next, setting (mode 1, dwell 9), tail.
constexpr int kMainCode = 1;
constexpr int kSettings = 4;

ImageDocument Opened(std::vector<std::uint8_t> bytes) {
    ImageDocument document;
    document.Open(FirmwareImage{std::move(bytes), "fw.bin"});
    return document;
}

std::vector<std::uint8_t> PictureImage() {
    testing::PictureImageSpec spec;
    spec.pictureRoom = 0x8000;
    return testing::BuildPictureImage(spec);
}

// What a step must bring back exactly.
struct Seen {
    std::vector<std::uint8_t> bytes;
    ModuleTable table;
    std::optional<SettingsSelection> settings;
    bool unsaved;
    std::size_t imports;
};

Seen Look(const ImageDocument& d) {
    return {std::vector<std::uint8_t>(d.Bytes().begin(), d.Bytes().end()), d.Table(), d.Settings(),
            d.HasUnsavedEdits(), d.State().imports.size()};
}

void ExpectSame(const Seen& a, const Seen& b, const char* when) {
    EXPECT_EQ(a.bytes, b.bytes) << when;
    EXPECT_EQ(a.table.count, b.table.count) << when;
    for (int i = 0; i < a.table.count && i < b.table.count; ++i) {
        const auto& x = a.table.modules[static_cast<std::size_t>(i)];
        const auto& y = b.table.modules[static_cast<std::size_t>(i)];
        EXPECT_TRUE(x.start == y.start && x.length == y.length && x.nextOffset == y.nextOffset && x.crcBad == y.crcBad)
            << when << " module " << i;
    }
    EXPECT_EQ(a.settings, b.settings) << when;
    EXPECT_EQ(a.unsaved, b.unsaved) << when;
    EXPECT_EQ(a.imports, b.imports) << when;
}

TEST(ImageDocument, UndoAndRedoWalkBackAndForthThroughEveryKindOfEdit) {
    ImageDocument d = Opened(PictureImage());
    std::vector<Seen> seen{Look(d)};
    ASSERT_FALSE(seen[0].unsaved);
    ASSERT_EQ(d.Settings(), (SettingsSelection{1, 9}));

    ASSERT_TRUE(d.ImportModule(kMainCode, std::vector<std::uint8_t>(500, 0x5A), "module"));
    seen.push_back(Look(d));
    ASSERT_TRUE(d.SelectSettings({0, 30}, "settings"));
    seen.push_back(Look(d));
    const auto segment = ModuleSegment(d.Table(), 3, d.Bytes());
    ASSERT_TRUE(segment);
    auto changed = *segment;
    changed[300] ^= 0xFF;
    ASSERT_TRUE(d.ImportSegment(3, changed, "segment"));
    seen.push_back(Look(d));
    ASSERT_EQ(d.UndoSteps(), 3);

    for (int k = 3; k > 0; --k) {
        ASSERT_TRUE(d.Undo());
        ExpectSame(Look(d), seen[static_cast<std::size_t>(k - 1)], "undo");
    }
    EXPECT_FALSE(d.Undo());
    EXPECT_FALSE(d.HasUnsavedEdits());
    for (int k = 1; k <= 3; ++k) {
        ASSERT_TRUE(d.Redo());
        ExpectSame(Look(d), seen[static_cast<std::size_t>(k)], "redo");
    }
    EXPECT_FALSE(d.Redo());
    // Steps keep the ranges the edits replaced, not copies of the image.
    EXPECT_LT(d.HistoryBytes(), d.Bytes().size() / 4);

    // A refused edit changes nothing and is no step.
    const Seen before = Look(d);
    EXPECT_FALSE(d.ImportModule(kMainCode, std::vector<std::uint8_t>(0x20000, 1), "too large"));
    ExpectSame(Look(d), before, "refused");
    EXPECT_EQ(d.UndoSteps(), 3);
    EXPECT_EQ(d.RedoSteps(), 0);
}

// The save stores the selection and fixes the CRCs in memory; undo after it still comes
// back to the bytes of the open, CRC fields included, and redo to the saved bytes.
TEST(ImageDocument, TheSaveJoinsTheHistory) {
    TempDir dir;
    const auto opened = PictureImage();
    ImageDocument d = Opened(opened);
    // Importing a module's own data writes the bytes already there: no step.
    const auto own = ModuleData(d.Table(), kMainCode, d.Bytes());
    ASSERT_TRUE(own.has_value());
    ASSERT_TRUE(d.ImportModule(kMainCode, *own, "own data"));
    EXPECT_EQ(d.UndoSteps(), 0);
    EXPECT_FALSE(d.HasUnsavedEdits());
    ASSERT_TRUE(d.ImportModule(kMainCode, std::vector<std::uint8_t>(300, 0x77), "module"));
    ASSERT_TRUE(d.SelectSettings({-1, 200}, "settings"));
    // The bytes the save changes (CRCs, settings) are a revision of their own; a save that
    // changes none keeps the revision.
    const std::uint64_t beforeSave = d.Revision();
    ASSERT_TRUE(d.Save(dir.path() / "a.bin", {}, false));
    EXPECT_NE(d.Revision(), beforeSave);
    const std::uint64_t afterSave = d.Revision();
    ASSERT_TRUE(d.Save(dir.path() / "b.bin", {}, false));
    EXPECT_EQ(d.Revision(), afterSave);
    EXPECT_FALSE(d.HasUnsavedEdits());
    const auto saved = ReadFileBytes(dir.path() / "a.bin");
    EXPECT_EQ(std::vector<std::uint8_t>(d.Bytes().begin(), d.Bytes().end()), saved);
    const auto& settings = d.Table();
    EXPECT_EQ(saved[static_cast<std::size_t>(*settings.ModeByte())], 0xFF);
    EXPECT_EQ(saved[static_cast<std::size_t>(*settings.DwellByte())], 200);

    ASSERT_TRUE(d.Undo());
    ASSERT_TRUE(d.Undo());
    EXPECT_EQ(std::vector<std::uint8_t>(d.Bytes().begin(), d.Bytes().end()), opened);
    EXPECT_TRUE(d.HasUnsavedEdits());
    for (int i = 0; i < d.Table().count; ++i) EXPECT_FALSE(d.Table().modules[static_cast<std::size_t>(i)].crcBad) << i;
    ASSERT_TRUE(d.Redo());
    ASSERT_TRUE(d.Redo());
    EXPECT_EQ(std::vector<std::uint8_t>(d.Bytes().begin(), d.Bytes().end()), saved);
    EXPECT_FALSE(d.HasUnsavedEdits());
}

TEST(ImageDocument, TheSelectionFollowsNewBytesOfTheSettingsModule) {
    ImageDocument d = Opened(PictureImage());
    auto data = ModuleData(d.Table(), kSettings, d.Bytes());
    ASSERT_TRUE(data);
    (*data)[172 - 128] = 0;
    (*data)[237 - 128] = 77;
    ASSERT_TRUE(d.ImportModule(kSettings, *data, "settings module"));
    EXPECT_EQ(d.Settings(), (SettingsSelection{0, 77}));
    ASSERT_TRUE(d.Undo());
    EXPECT_EQ(d.Settings(), (SettingsSelection{1, 9}));

    // Without settings bytes there is nothing to select.
    std::vector<ModuleSpec> m(2);
    m[0] = {{0x01, 0, 0, 0}, "bootloader", PatternBytes(300, 1), 1024};
    m[1] = {{0x05, 0, 0, 0}, "data", PatternBytes(300, 2), 1024};
    m[1].last = true;
    ImageDocument plain = Opened(BuildImage(m));
    EXPECT_FALSE(plain.Settings());
    EXPECT_EQ(plain.SelectSettings({0, 0}, "settings").error().code, ErrorCode::NotFound);
}

// Where the table says the picture, the main code and the settings bytes are, and what
// stands there, against a fresh walk of the same bytes.
struct Places {
    std::optional<std::int32_t> picture, mainCode, mode, dwell;
    std::int32_t pictureRoom = 0;
    std::pair<std::int32_t, std::int32_t> size;  // from the stream's sequence header
    std::vector<std::uint8_t> stream;
};

Places PlacesOf(ByteView bytes, const ModuleTable& table) {
    const PictureDimensions size = PictureHeaderSize(bytes, table).value_or(PictureDimensions{});
    Places p{table.Picture(), table.MainCode(), table.ModeByte(), table.DwellByte(), table.PictureRoom(),
             {size.width, size.height}, {}};
    const ModuleEntry& m = table.modules[static_cast<std::size_t>(table.PictureIndex())];
    const auto stream = SubRange(bytes, *p.picture, std::int64_t{m.length} - 112);
    if (stream) p.stream.assign(stream->begin(), stream->end());
    return p;
}

void ExpectPlaces(const ImageDocument& d, const Places& want, const char* when) {
    ModuleTable walked;
    WalkModuleChain(d.Bytes(), walked);
    for (const Places& got : {PlacesOf(d.Bytes(), d.Table()), PlacesOf(d.Bytes(), walked)}) {
        EXPECT_EQ(got.picture, want.picture) << when;
        EXPECT_EQ(got.mainCode, want.mainCode) << when;
        EXPECT_EQ(got.mode, want.mode) << when;
        EXPECT_EQ(got.dwell, want.dwell) << when;
        EXPECT_EQ(got.pictureRoom, want.pictureRoom) << when;
        EXPECT_EQ(got.size, want.size) << when;
        EXPECT_EQ(got.stream, want.stream) << when;
    }
    EXPECT_EQ(d.Bytes()[static_cast<std::size_t>(*want.mode)], 1) << when;
    EXPECT_EQ(d.Bytes()[static_cast<std::size_t>(*want.dwell)], 9) << when;
}

// The picture import moves the main code and the picture module towards the start and the
// module behind them later; every position is read from the module that holds it, so it
// is found where the module went, and where it was again after undo.
TEST(ImageDocument, PositionsFollowTheMovedModulesThroughImportUndoAndRedo) {
    testing::PictureImageSpec spec;
    spec.pictureIndex = 2;
    spec.bootZeros = 300;
    spec.nextFree = 1000;
    ImageDocument d = Opened(testing::BuildPictureImage(spec));
    const Places opened = PlacesOf(d.Bytes(), d.Table());
    ASSERT_TRUE(opened.picture && opened.mainCode && opened.mode);
    ASSERT_EQ(opened.size, std::make_pair(64, 48));
    const std::int32_t nextGain = NextModuleGain(d.Table());
    ASSERT_GT(nextGain, 800);

    const auto file = testing::MakeBmpFile(96, 64, [](std::int32_t x, std::int32_t y) {
        return testing::Rgb{static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(y * 3), 90};
    });
    const auto outcome = d.ImportPicture(file, {96, 64}, "picture");
    ASSERT_TRUE(outcome) << outcome.error().message;
    ASSERT_TRUE(outcome->replaced);
    ASSERT_EQ(outcome->moves.zeroRunMoved, 256);
    ASSERT_EQ(outcome->moves.nextModuleMoved, nextGain);
    Places imported = PlacesOf(d.Bytes(), d.Table());
    EXPECT_EQ(imported.picture, *opened.picture - 256);
    EXPECT_EQ(imported.mainCode, *opened.mainCode - 256);
    EXPECT_EQ(imported.mode, opened.mode);  // the settings module lies behind the moved ones
    EXPECT_EQ(imported.dwell, opened.dwell);
    EXPECT_EQ(imported.pictureRoom, opened.pictureRoom + 256 + nextGain);
    EXPECT_EQ(imported.size, std::make_pair(96, 64));
    EXPECT_EQ(imported.stream.size(), static_cast<std::size_t>(outcome->fit.bytes));
    ExpectPlaces(d, imported, "after the import");

    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(d.Undo());
        ExpectPlaces(d, opened, "after undo");
        ASSERT_TRUE(d.Redo());
        ExpectPlaces(d, imported, "after redo");
    }
}

// A trimmed library with little room behind its glyphs in the main code (the last module),
// a plain module before it, and the library's own character list.
struct SmallRoomLibrary {
    std::vector<std::uint8_t> image;
    std::vector<std::uint8_t> list;
};

SmallRoomLibrary BuildSmallRoomLibrary() {
    SampleFontOptions options;
    options.trimmedBudget = 12000;
    const auto sample = BuildSampleFontLibrary(options);
    EXPECT_TRUE(sample) << sample.error().message;
    if (!sample) return {};
    std::vector<std::uint8_t> mainCode(kSampleFontLibraryOffset, 0x27);
    mainCode.insert(mainCode.end(), sample->bytes.begin(), sample->bytes.end());
    mainCode.insert(mainCode.end(), 4096, 0x27);
    FontLibrary lib;
    EXPECT_TRUE(LocateFontLibrary(lib, mainCode));
    // Sixteen bytes of room are left behind the glyph data.
    const std::int64_t end = std::int64_t{lib.glyphDataStart} + lib.glyphDataLength;
    std::fill(mainCode.begin() + end + 16, mainCode.begin() + lib.glyphDataStart + lib.glyphCapacity, 0x27);
    std::vector<ModuleSpec> m(3);
    m[0] = {{0x01, 0, 0, 0}, "bootloader", PatternBytes(300, 1), 0x30000};
    m[1] = {{0x05, 0, 0, 0}, "other", PatternBytes(300, 2), 0x400};
    m[2] = {{0x03, 0, 0, 0}, "maincode", std::move(mainCode), 0};
    m[2].last = true;
    SmallRoomLibrary out{BuildImage(m), {}};
    ImageState state;
    RewalkImage(out.image, state, WalkReason::Open);
    EXPECT_TRUE(state.font.located());
    EXPECT_EQ(state.font.glyphCapacity, lib.glyphDataLength + 16);
    const auto list = ExportCharacterListBytes(state.font, MainCodeData(out.image, state.table));
    EXPECT_TRUE(list);
    if (list) out.list = *list;
    return out;
}

// After an import whose glyphs were cut at the room, the next import writes to the place
// and room of the first, whatever edits, undos and redos came between.
TEST(ImageDocument, TheFontPlaceAfterACutDoesNotDependOnTheEditsBetween) {
    const SmallRoomLibrary lib = BuildSmallRoomLibrary();
    ASSERT_FALSE(lib.list.empty());
    RasterSettings wide;
    wide.pointSize += 4;  // glyphs that take more room than the library has
    const AllowGlyphCut allow = [](const GlyphCut&) { return true; };
    const auto importTwice = [&](const std::function<void(ImageDocument&)>& between) {
        ImageDocument d = Opened(lib.image);
        const FontLibrary opened = d.Font();
        const auto first = d.ImportFont(lib.list, wide, {}, allow, "font");
        EXPECT_TRUE(first && first->glyphDataCut) << (first ? "not cut" : first.error().message);
        between(d);
        EXPECT_EQ(d.Font().glyphCapacity, opened.glyphCapacity);
        EXPECT_EQ(d.Font().glyphDataStart, opened.glyphDataStart);
        const auto second = d.ImportFont(lib.list, RasterSettings{}, {}, allow, "font");
        EXPECT_TRUE(second) << second.error().message;
        const auto code = MainCodeData(d.Bytes(), d.Table());
        return std::vector<std::uint8_t>(code.begin(), code.end());
    };
    const auto direct = importTwice([](ImageDocument&) {});
    const auto between = importTwice([](ImageDocument& d) {
        ASSERT_TRUE(d.ImportModule(1, std::vector<std::uint8_t>(200, 0x33), "other"));
        ASSERT_TRUE(d.Undo());
        ASSERT_TRUE(d.Redo());
        ASSERT_TRUE(d.Undo());
        ASSERT_TRUE(d.Redo());
    });
    EXPECT_TRUE(between == direct);
}

TEST(ImageDocument, TheHistoryIsBounded) {
    ImageDocument d = Opened(PictureImage());
    for (int k = 0; k < ImageDocument::kUndoSteps + 5; ++k) ASSERT_TRUE(d.SelectSettings({1, 20 + k}, "settings"));
    EXPECT_EQ(d.UndoSteps(), ImageDocument::kUndoSteps);
    while (d.Undo()) {
    }
    EXPECT_EQ(d.Settings(), (SettingsSelection{1, 24}));
    EXPECT_TRUE(d.HasUnsavedEdits());
}

}  // namespace
}  // namespace zelmor
