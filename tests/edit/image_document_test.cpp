// The document both front ends edit through: every edit, undo, redo and save keeps the
// bytes, the walked state, the settings selection and the unsaved mark in step, and the
// history keeps only what the edits replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/limits.h"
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

// The save to memory (the page's download) gives exactly the bytes the file save writes,
// ends the unsaved mark alike, and refuses a damaged image alike unless told to save it.
TEST(ImageDocument, TheSaveToMemoryIsTheFileSave) {
    TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> image;
        bool allowDamaged;
        bool saves;
    };
    // Module 1 is maincode in the picture image, the plain "data" before the broken stream in the other.
    const std::vector<ModuleSpec> boot{{{0x01, 0, 0, 0}, "bootloader", PatternBytes(300, 1), 0x400}};
    const std::vector<Case> cases{
        {"edited", PictureImage(), false, true},
        {"damaged, refused", ImageWithBrokenPackedModule(boot), false, false},
        {"damaged, allowed", ImageWithBrokenPackedModule(boot), true, true},
    };
    for (const Case& c : cases) {
        ImageDocument toFile = Opened(c.image);
        ImageDocument toMemory = Opened(c.image);
        for (ImageDocument* d : {&toFile, &toMemory})
            ASSERT_TRUE(d->ImportModule(1, std::vector<std::uint8_t>(300, 0x5A), "module")) << c.name;
        const auto file = toFile.Save(dir.path() / "saved.bin", {}, c.allowDamaged);
        const auto memory = toMemory.Save(std::nullopt, {}, c.allowDamaged);
        ASSERT_EQ(file.has_value(), c.saves) << c.name;
        ASSERT_EQ(memory.has_value(), c.saves) << c.name;
        EXPECT_EQ(toMemory.HasUnsavedEdits(), !c.saves) << c.name;
        if (!c.saves) {
            EXPECT_EQ(memory.error().message, file.error().message) << c.name;
            continue;
        }
        EXPECT_EQ(memory->bytes, ReadFileBytes(dir.path() / "saved.bin")) << c.name;
        EXPECT_EQ(memory->damage, file->damage) << c.name;
        EXPECT_TRUE(file->bytes.empty()) << c.name;
    }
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

// Everything a step must bring back exactly: the bytes, the walked state with its edit
// records, the settings selection, the imported picture and the revision.
struct Sides {
    std::vector<std::uint8_t> bytes;
    ImageState state;
    std::optional<SettingsSelection> settings;
    std::optional<PictureBitmap> picture;
    std::uint64_t revision = 0;
};

Sides Whole(const ImageDocument& d) {
    return {std::vector<std::uint8_t>(d.Bytes().begin(), d.Bytes().end()), d.State(), d.Settings(),
            d.ImportedPicture() ? std::optional(*d.ImportedPicture()) : std::nullopt, d.Revision()};
}

void ExpectSameSide(const Sides& got, const Sides& want, const std::string& when) {
    EXPECT_TRUE(got.bytes == want.bytes) << when;
    const ModuleTable& a = got.state.table;
    const ModuleTable& b = want.state.table;
    EXPECT_EQ(a.count, b.count) << when;
    EXPECT_EQ(a.holders, b.holders) << when;
    EXPECT_EQ(a.damage, b.damage) << when;
    for (int i = 0; i < a.count && i < b.count; ++i) {
        const auto& x = a.modules[static_cast<std::size_t>(i)];
        const auto& y = b.modules[static_cast<std::size_t>(i)];
        EXPECT_TRUE(x.start == y.start && x.length == y.length && x.nextOffset == y.nextOffset && x.storedCrc == y.storedCrc &&
                    x.crcBad == y.crcBad && x.packed == y.packed)
            << when << " module " << i;
    }
    EXPECT_EQ(got.state.font, want.state.font) << when;
    EXPECT_EQ(got.state.keptFont.has_value(), want.state.keptFont.has_value()) << when;
    if (got.state.keptFont && want.state.keptFont) {
        EXPECT_EQ(got.state.keptFont->place, want.state.keptFont->place) << when;
        EXPECT_EQ(got.state.keptFont->found, want.state.keptFont->found) << when;
    }
    EXPECT_EQ(got.state.editedRanges, want.state.editedRanges) << when;
    EXPECT_EQ(got.state.imports, want.state.imports) << when;
    EXPECT_EQ(got.settings, want.settings) << when;
    EXPECT_TRUE(got.picture == want.picture) << when;
    EXPECT_EQ(got.revision, want.revision) << when;
}

// What one row of an edit table does to the document; a save is no step of its own.
struct DocumentAction {
    const char* what;
    std::function<void(ImageDocument& d, const std::filesystem::path& folder)> run;
    bool save = false;
};

DocumentAction SaveAction() {
    return {"save", [](ImageDocument& d, const std::filesystem::path& folder) {
                const auto saved = d.Save(folder / "saved.bin", {}, false);
                ASSERT_TRUE(saved) << saved.error().message;
            }, true};
}

// Runs `actions` and checks the rule the undo relies on after each: outside the last step's
// range, the bytes before that step and the bytes now are equal. Then walks the history back
// and forth, with a save halfway on the way back, and expects the exact sides each time.
void ExpectExactHistory(ImageDocument& d, const std::vector<DocumentAction>& actions) {
    TempDir dir;
    std::vector<Sides> seen{Whole(d)};
    std::vector<std::vector<std::uint8_t>> beforeStep;  // the bytes before each step
    std::uint64_t savedRevision = d.Revision();
    const auto expectRule = [&](const std::string& when) {
        const auto changed = ChangedRange(beforeStep.back(), d.Bytes());
        if (!changed) return;
        const auto range = d.UndoRange();
        ASSERT_TRUE(range) << when;
        EXPECT_LE(range->first, changed->first) << when;
        EXPECT_GE(range->second, changed->second) << when;
    };
    for (const DocumentAction& action : actions) {
        const std::vector<std::uint8_t> bytes(d.Bytes().begin(), d.Bytes().end());
        const int steps = d.UndoSteps();
        action.run(d, dir.path());
        if (::testing::Test::HasFatalFailure()) return;
        if (action.save) {
            savedRevision = d.Revision();
            seen.back() = Whole(d);
        } else {
            ASSERT_EQ(d.UndoSteps(), steps + 1) << action.what;
            beforeStep.push_back(bytes);
            seen.push_back(Whole(d));
        }
        if (!beforeStep.empty()) expectRule(action.what);
        EXPECT_FALSE(d.HasUnsavedEdits() && action.save) << action.what;
    }
    const int last = static_cast<int>(seen.size()) - 1;
    const auto at = [&](int k) -> Sides& { return seen[static_cast<std::size_t>(k)]; };
    const auto expectAt = [&](int k, const std::string& when) {
        ExpectSameSide(Whole(d), at(k), when + " to " + std::to_string(k));
        EXPECT_EQ(d.HasUnsavedEdits(), at(k).revision != savedRevision) << when << " to " << k;
    };
    for (int k = last - 1; k >= 0; --k) {
        ASSERT_TRUE(d.Undo());
        expectAt(k, "undo");
    }
    EXPECT_FALSE(d.Undo());
    for (int k = 1; k <= last; ++k) {
        ASSERT_TRUE(d.Redo());
        expectAt(k, "redo");
    }
    EXPECT_FALSE(d.Redo());
    // A save with steps on both sides widens both; each still gives its exact side.
    const int middle = last / 2;
    for (int k = last - 1; k >= middle; --k) ASSERT_TRUE(d.Undo());
    const auto saved = d.Save(dir.path() / "middle.bin", {}, false);
    ASSERT_TRUE(saved) << saved.error().message;
    savedRevision = d.Revision();
    at(middle) = Whole(d);
    for (int k = middle + 1; k <= last; ++k) {
        ASSERT_TRUE(d.Redo());
        expectAt(k, "redo after the save");
    }
    for (int k = last - 1; k >= 0; --k) {
        ASSERT_TRUE(d.Undo());
        expectAt(k, "undo after the save");
    }
}

std::vector<std::uint8_t> PictureBmp() {
    return testing::MakeBmpFile(96, 64, [](std::int32_t x, std::int32_t y) {
        return testing::Rgb{static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(y * 3), 90};
    });
}

// Every kind of edit, saves between them: each step changes only its range, and undo and
// redo give the exact bytes and state of either side.
TEST(ImageDocument, EveryStepKeepsItsRangeAndGivesBackTheExactSides) {
    testing::PictureImageSpec layout;
    layout.bootZeros = 300;  // the picture import moves module 1 and the picture module
    layout.nextFree = 1000;  // and the module behind the picture
    ImageDocument d = Opened(testing::BuildPictureImage(layout));
    const std::vector<DocumentAction> edits{
        {"module import", [](ImageDocument& doc, const std::filesystem::path&) {
             ASSERT_TRUE(doc.ImportModule(kMainCode, PatternBytes(700, 4), "module"));
         }},
        {"settings", [](ImageDocument& doc, const std::filesystem::path&) {
             ASSERT_TRUE(doc.SelectSettings({0, 40}, "settings"));
         }},
        SaveAction(),
        {"segment import", [](ImageDocument& doc, const std::filesystem::path&) {
             auto segment = ModuleSegment(doc.Table(), 3, doc.Bytes());
             ASSERT_TRUE(segment);
             (*segment)[200] ^= 0x5A;
             ASSERT_TRUE(doc.ImportSegment(3, *segment, "segment"));
         }},
        {"picture import with moves", [](ImageDocument& doc, const std::filesystem::path&) {
             const std::int32_t mainCodeWas = doc.Table().modules[static_cast<std::size_t>(kMainCode)].start;
             const auto outcome = doc.ImportPicture(PictureBmp(), {96, 64}, "picture");
             ASSERT_TRUE(outcome) << outcome.error().message;
             ASSERT_GT(outcome->moves.zeroRunMoved, 0);
             ASSERT_GT(outcome->moves.nextModuleMoved, 0);
             // The recorded import moved with its module.
             ASSERT_EQ(doc.State().imports.size(), 1u);
             EXPECT_EQ(doc.State().imports.front().start, mainCodeWas - outcome->moves.zeroRunMoved);
             EXPECT_NE(doc.ImportedPicture(), nullptr);
         }},
        SaveAction(),
        {"second module import", [](ImageDocument& doc, const std::filesystem::path&) {
             const Status done = doc.ImportModule(kMainCode, PatternBytes(600, 5), "module");
             ASSERT_TRUE(done) << done.error().message;
         }},
        {"picture stream", [](ImageDocument& doc, const std::filesystem::path&) {
             const auto outcome = doc.ImportPictureStream(testing::SmallPictureStream(), "stream");
             ASSERT_TRUE(outcome) << outcome.error().message;
             EXPECT_EQ(doc.ImportedPicture(), nullptr);
         }},
    };
    ExpectExactHistory(d, edits);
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

// The font import and its kept place among other edits and saves.
TEST(ImageDocument, FontImportStepsKeepTheirRangeAndGiveBackTheExactSides) {
    const SmallRoomLibrary lib = BuildSmallRoomLibrary();
    ASSERT_FALSE(lib.list.empty());
    ImageDocument d = Opened(lib.image);
    const auto importFont = [&lib](int extraPoints) {
        return [&lib, extraPoints](ImageDocument& doc, const std::filesystem::path&) {
            RasterSettings settings;
            settings.pointSize += extraPoints;
            const auto done = doc.ImportFont(lib.list, settings, {}, [](const GlyphCut&) { return true; }, "font");
            ASSERT_TRUE(done) << done.error().message;
        };
    };
    const std::vector<DocumentAction> edits{
        {"font import cut at the room", importFont(4)},
        {"module import", [](ImageDocument& doc, const std::filesystem::path&) {
             ASSERT_TRUE(doc.ImportModule(1, PatternBytes(250, 9), "other"));
         }},
        SaveAction(),
        {"font import into the kept place", importFont(0)},
        {"segment import", [](ImageDocument& doc, const std::filesystem::path&) {
             auto segment = ModuleSegment(doc.Table(), 1, doc.Bytes());
             ASSERT_TRUE(segment);
             (*segment)[150] ^= 0x11;
             ASSERT_TRUE(doc.ImportSegment(1, *segment, "segment"));
         }},
    };
    ExpectExactHistory(d, edits);
}

// One import of 16 MiB, then edits up to the step limit: every step stays, and the
// history holds the bytes the import replaced once, not its data once per later step.
TEST(ImageDocument, ALargeImportCostsTheHistoryItsBytesOnce) {
    constexpr std::size_t kLarge = kMaxUnpackedBytes;
    std::vector<ModuleSpec> m(3);
    m[0] = {{0x01, 0, 0, 0}, "bootloader", PatternBytes(300, 1), 1024};
    m[1] = {{0x05, 0, 0, 0}, "large", PatternBytes(300, 2), static_cast<std::int64_t>(kLarge) + 1024};
    m[2] = {{0x05, 0, 0, 0}, "small", PatternBytes(300, 3), 1024};
    m[2].last = true;
    const auto opened = BuildImage(m);
    ImageDocument d = Opened(opened);
    ASSERT_TRUE(d.ImportModule(1, std::vector<std::uint8_t>(kLarge, 0x6B), "large"));
    const std::size_t afterImport = d.HistoryBytes();
    EXPECT_GE(afterImport, kLarge - 300);  // the bytes the import replaced
    // Each later step keeps its small range and its records, nothing of the large data.
    constexpr std::size_t kSmallStep = 4096;
    for (int k = 1; k < ImageDocument::kUndoSteps; ++k) {
        ASSERT_TRUE(d.ImportModule(2, PatternBytes(300, static_cast<std::uint8_t>(k + 10)), "small"));
        ASSERT_EQ(d.UndoSteps(), k + 1);
        EXPECT_LE(d.HistoryBytes(), afterImport + static_cast<std::size_t>(k) * kSmallStep) << k;
    }
    EXPECT_LT(d.HistoryBytes(), ImageDocument::kUndoMemoryBytes / 8);
    // The figures for the report (--gtest_output=xml).
    RecordProperty("history_bytes_after_the_import", std::to_string(afterImport));
    RecordProperty("history_bytes_after_all_steps", std::to_string(d.HistoryBytes()));
    int undone = 0;
    while (d.Undo()) ++undone;
    EXPECT_EQ(undone, ImageDocument::kUndoSteps);
    EXPECT_TRUE(std::equal(opened.begin(), opened.end(), d.Bytes().begin(), d.Bytes().end()));
    EXPECT_TRUE(d.State().imports.empty());
    // Undone, the large data lives on in the redo side: once for its range, once as the import.
    EXPECT_LE(d.HistoryBytes(), 2 * kLarge + ImageDocument::kUndoSteps * kSmallStep);
    while (d.Redo()) --undone;
    EXPECT_EQ(undone, 0);
    ASSERT_EQ(d.State().imports.size(), 2u);
    EXPECT_LE(d.HistoryBytes(), afterImport + ImageDocument::kUndoSteps * kSmallStep);
}

}  // namespace
}  // namespace zelmor
