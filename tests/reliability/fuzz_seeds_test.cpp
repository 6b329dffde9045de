// The seed corpora of the fuzz targets (fuzz/corpus/<target>), and the images the edit
// sequence target works on (fuzz/images/edit_sequence), are written here from the
// fixture builders. This test fails when they drift from the builders; run it with
// ZELMOR_WRITE_FUZZ_SEEDS=1 to write them afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "fixtures/character_list_files.h"
#include "fixtures/font_library_builder.h"
#include "fixtures/image_builder.h"
#include "fixtures/compared_images.h"
#include "fixtures/menu_text_fixtures.h"
#include "fixtures/mod_fixtures.h"
#include "mod/mod_create.h"
#include "mod/zip_archive.h"
#include "fixtures/picture_fixtures.h"
#include "fixtures/picture_streams.h"
#include "fixtures/truetype_builder.h"
#include "font/font_library.h"
#include "image/lzma_packing.h"
#include "image/module_io.h"
#include "text/menu_texts.h"
#include "text/po_file.h"
#include "test_folders.h"

namespace zelmor::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using SeedSet = std::map<std::string, Bytes>;

Bytes Pattern(std::size_t size, std::uint8_t seed) {
    Bytes out(size);
    for (std::size_t k = 0; k < size; ++k) out[k] = static_cast<std::uint8_t>(seed + k * 7 + (k >> 5));
    return out;
}

Rgb Gradient(std::int32_t x, std::int32_t y) {
    return Rgb{static_cast<std::uint8_t>(x * 8), static_cast<std::uint8_t>(y * 8), static_cast<std::uint8_t>((x ^ y) * 4)};
}

Bytes SmallStream() { return EncodeRgb(MakeRgbRows(32, 32, Gradient), 32, 32, 400000); }

ModuleSpec Module(ModuleId id, std::string name, Bytes data, std::int64_t room = 0) {
    ModuleSpec m;
    m.id = id;
    m.name = std::move(name);
    m.data = std::move(data);
    m.room = room;
    return m;
}

// The boot loader: its room ends in a run of zero bytes, as the picture moves expect.
ModuleSpec BootLoader() {
    ModuleSpec boot = Module({0x01, 0x00, 0x00, 0x00}, "bootloader", Pattern(200, 1), 1024);
    boot.fill = 0x00;
    return boot;
}

// Every module kind in a few kilobytes: plain main code, picture, packed, "NCRC",
// inner CRC, settings, and a last module that ends the chain.
std::vector<ModuleSpec> EveryKind() {
    std::vector<ModuleSpec> modules{BootLoader(), Module({0x01, 0x01, 0x00, 0x00}, "maincode", Pattern(600, 2))};
    modules.push_back(Module(kPictureModuleId, "logo", SmallStream(), 0x800));
    ModuleSpec packed = Module({0x01, 0x02, 0x00, 0x00}, "packed", Pattern(900, 3));
    packed.pack = true;
    modules.push_back(packed);
    ModuleSpec ncrc = Module({0x01, 0x03, 0x00, 0x00}, "ncrc", Pattern(64, 4));
    ncrc.noCrc = true;
    modules.push_back(ncrc);
    modules.push_back(Module(kInnerCrcModuleId1, "inner", Pattern(96, 5)));
    modules.push_back(Module(kSettingsModuleId, "settings", Pattern(300, 6), 1600));
    ModuleSpec last = Module({0x01, 0x04, 0x00, 0x00}, "last", Pattern(80, 7), 256);
    last.last = true;
    modules.push_back(last);
    return modules;
}

Bytes FontImage(const fixtures::FontLibrarySpec& spec) {
    const auto library = fixtures::BuildFontLibrary(spec);
    std::vector<ModuleSpec> modules{BootLoader(), Module({0x01, 0x01, 0x00, 0x00}, "maincode", library.data)};
    modules.push_back(Module(kPictureModuleId, "logo", SmallStream(), 0x800));
    modules.back().last = true;
    return BuildImage(modules);
}

SeedSet ImageSeeds() {
    SeedSet seeds;
    seeds["every-kind.bin"] = BuildImage(EveryKind());

    auto broken = EveryKind();
    broken[1].breakCrc = true;
    broken[5].breakCrc = true;
    Bytes cut = BuildImage(broken);
    cut.resize(cut.size() - 150);  // the last module's CRC range runs past the end
    seeds["broken-crcs-cut.bin"] = cut;

    // The map search only counts a match past 0x30000: the library sits there.
    fixtures::FontLibrarySpec trimmed;
    trimmed.symbols = fixtures::FontSymbols::Diamond;
    trimmed.codeTableStart = 0x30000;
    trimmed.hanziBeforePair = 150;
    seeds["trimmed-font.bin"] = FontImage(trimmed);

    fixtures::FontLibrarySpec standard;
    standard.standard = true;
    standard.hanziBeforePair = 60;  // the code table spans at least 100 bytes
    seeds["standard-font.bin"] = FontImage(standard);

    // Libraries just past the locator's search start, in images of under 20 KiB that the
    // opening target runs quickly.
    fixtures::FontLibrarySpec smallStandard = standard;
    smallStandard.hanziBeforePair = 60;
    smallStandard.codeTableStart = 4200;
    smallStandard.tailBytes = 8;
    seeds["small-standard-font.bin"] = FontImage(smallStandard);
    fixtures::FontLibrarySpec smallTrimmed;
    smallTrimmed.symbols = fixtures::FontSymbols::Quotes;
    smallTrimmed.hanziBeforePair = 150;
    smallTrimmed.codeTableStart = 4200;
    smallTrimmed.freeRoom = 40;
    smallTrimmed.tailBytes = 8;
    seeds["small-trimmed-font.bin"] = FontImage(smallTrimmed);
    return seeds;
}

Bytes ImportInput(std::uint8_t index, std::uint8_t flags, const Bytes& file, const Bytes& image) {
    Bytes out{index, flags};
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(file.size() >> (8 * k)));
    out.insert(out.end(), file.begin(), file.end());
    out.insert(out.end(), image.begin(), image.end());
    return out;
}

SeedSet ImportSeeds() {
    const Bytes image = BuildImage(EveryKind());
    SeedSet seeds;
    seeds["plain-module.bin"] = ImportInput(1, 0, Pattern(700, 9), image);
    seeds["packed-module.bin"] = ImportInput(3, 0, Pattern(500, 10), image);
    seeds["too-large.bin"] = ImportInput(4, 0, Pattern(3000, 11), image);
    seeds["segment.bin"] = ImportInput(6, 1, Pattern(400, 12), image);
    seeds["boot-loader.bin"] = ImportInput(0, 0, Pattern(300, 13), image);
    seeds["no-module.bin"] = ImportInput(8, 0, Pattern(10, 14), image);
    return seeds;
}

// The edit sequence target's images (fuzz/images/edit_sequence, taken in name order):
// every module kind with a font library whose map lies past the open's map search start,
// the same without a library, and one whose chain breaks at its last module.
struct EditImageSet {
    SeedSet images;
    Bytes list;  // a character list for the library
};

EditImageSet EditImages() {
    // A trimmed library is told from a standard one by bytes 141 places behind its code
    // table, so it holds 150 hanzi; room enough for the glyphs of a real face.
    fixtures::FontLibrarySpec spec;
    spec.symbols = fixtures::FontSymbols::Diamond;
    spec.hanziBeforePair = 150;
    spec.codeTableStart = 0x30000;
    spec.freeRoom = 12000;
    const auto library = fixtures::BuildFontLibrary(spec);
    auto withFont = EveryKind();
    withFont[1].data = library.data;
    withFont[1].data.resize(library.data.size() + 4 * 152, 0xFF);  // the map's records for a whole list
    EditImageSet set;
    set.images["0-font.bin"] = BuildImage(withFont);
    set.images["1-every-kind.bin"] = BuildImage(EveryKind());
    Bytes cut = BuildImage(EveryKind());
    cut.resize(cut.size() - 150);  // the last module's length runs past the end
    set.images["2-cut.bin"] = cut;
    // A list the import takes and the open finds again in the same place: GB2312 hanzi,
    // U+4E00 first and the closing pair last, without U+554A (B0A1), so that the map's
    // first record stays U+963F (B0A2).
    std::u16string hanzi = fixtures::FirstLevelHanzi(152);
    hanzi.erase(1, 1);
    hanzi.resize(150);
    hanzi += u"\u9F50\u9F99";
    set.list = fixtures::Utf16ListFile(hanzi);
    return set;
}

// The edit sequence target's input: the image's number, then each edit as kind, argument,
// payload length (16 bits) and payload.
struct SeedEdit {
    std::uint8_t kind;  // 0 module import, 1 segment import, 2 font import, 3 settings
    std::uint8_t argument;
    Bytes payload;
};

Bytes EditInput(std::uint8_t image, const std::vector<SeedEdit>& edits) {
    Bytes out{image};
    for (const SeedEdit& edit : edits) {
        out.push_back(edit.kind);
        out.push_back(edit.argument);
        out.push_back(static_cast<std::uint8_t>(edit.payload.size()));
        out.push_back(static_cast<std::uint8_t>(edit.payload.size() >> 8));
        out.insert(out.end(), edit.payload.begin(), edit.payload.end());
    }
    return out;
}

SeedSet EditSeeds() {
    const Bytes list = EditImages().list;
    Bytes shortList = list;
    shortList.erase(shortList.begin() + 4, shortList.begin() + 24);  // ten hanzi fewer
    Bytes swapped = list;
    std::swap(swapped[4], swapped[6]);  // two hanzi change places
    std::swap(swapped[5], swapped[7]);

    SeedSet seeds;
    seeds["font-settings-import.bin"] =
        EditInput(0, {{2, 0, list}, {3, 2, {15}}, {0, 3, Pattern(500, 18)}, {2, 0, swapped}, {2, 0, shortList}});
    const Bytes image = BuildImage(EveryKind());
    ModuleTable table;
    WalkModuleChain(image, table);
    Bytes segment = *ModuleSegment(table, 6, image);
    segment[kSettingsModeOffset] ^= 0x01;
    Bytes boot = *ModuleSegment(table, 0, image);
    boot[kModuleHeaderSize + 16] ^= 0xFF;  // the boot loader's code, its header kept
    // Imports that fit: plain, packed again (a run that packs small), inner CRC, the boot
    // loader from offset 0.
    seeds["imports.bin"] = EditInput(
        1, {{0, 1, Pattern(500, 19)}, {0, 3, Bytes(1200, 0x5A)}, {0, 5, Pattern(90, 21)}, {0, 0, boot}});
    // Too large for the room, no module, no library, a segment and a boot loader that
    // would break the chain.
    seeds["refused.bin"] = EditInput(1, {{0, 4, Pattern(3000, 23)}, {1, 8, Pattern(10, 24)}, {2, 0, Pattern(40, 25)},
                                         {1, 6, Pattern(400, 20)}, {0, 0, Pattern(300, 22)}});
    seeds["segment-settings.bin"] = EditInput(1, {{1, 6, segment}, {3, 9, {}}, {3, 0, {200}}});
    seeds["damaged-chain.bin"] = EditInput(2, {{0, 1, Pattern(100, 26)}, {1, 6, segment}, {3, 1, {2}}});
    return seeds;
}

SeedSet UnpackSeeds() {
    SeedSet seeds;
    seeds["pattern.bin"] = *PackModuleData(Pattern(2000, 15), 4096);
    Bytes zeros(5000, 0);
    seeds["zeros.bin"] = *PackModuleData(zeros, 4096);
    Bytes cut = *PackModuleData(Pattern(1500, 16), 4096);
    cut.resize(cut.size() / 2);
    seeds["cut.bin"] = cut;
    Bytes larger = *PackModuleData(Pattern(300, 17), 4096);
    larger[5] = 0x00;
    larger[6] = 0x10;  // declares 4096 bytes more than the stream holds
    seeds["declared-larger.bin"] = larger;
    return seeds;
}

SeedSet CharacterListSeeds() {
    SeedSet seeds;
    seeds["hanzi.txt"] = fixtures::Utf16ListFile(u"中文字库汉字表一二三");
    seeds["mixed.txt"] = fixtures::Utf16ListFile(u"A中,文\r\n字◇“库”€😀字");
    seeds["repeated.txt"] = fixtures::Utf16ListFile(u"字字库库");
    seeds["zero-inside.txt"] = fixtures::Utf16ListFile(std::u16string(u"中文") + u'\0' + u"字");
    seeds["no-mark.txt"] = Bytes{'a', 'b', 0xD6, 0xD0};
    // Lists the import takes up to its map records: the smallest library's worth, and the
    // longest list allowed; one character more meets the length limit.
    seeds["first-40.txt"] = fixtures::Utf16ListFile(fixtures::FirstLevelHanzi(40));
    seeds["first-5000.txt"] = fixtures::Utf16ListFile(fixtures::FirstLevelHanzi(5000));
    seeds["first-5001.txt"] = fixtures::Utf16ListFile(fixtures::FirstLevelHanzi(5001));
    return seeds;
}

// The picture target's input: the side bytes (each gives 2 * (1 + byte % 32)), the
// budget as 16 bits little-endian, then the picture file.
Bytes FitInput(std::int32_t width, std::int32_t height, std::uint16_t budget, const Bytes& file) {
    Bytes out(4 + file.size());
    out[0] = static_cast<std::uint8_t>(width / 2 - 1);
    out[1] = static_cast<std::uint8_t>(height / 2 - 1);
    out[2] = static_cast<std::uint8_t>(budget);
    out[3] = static_cast<std::uint8_t>(budget >> 8);
    std::copy(file.begin(), file.end(), out.begin() + 4);
    return out;
}

SeedSet PictureSeeds() {
    SeedSet seeds;
    seeds["gradient.bmp"] = FitInput(64, 64, 3000, MakeBmpFile(21, 13, Gradient));
    seeds["gradient.jpg"] = FitInput(48, 32, 800, MakeJpegFile(24, 16, Gradient));
    Bytes cutJpeg = MakeJpegFile(32, 24, Gradient);
    cutJpeg.resize(cutJpeg.size() * 2 / 3);
    seeds["cut.jpg"] = FitInput(32, 32, 400, cutJpeg);
    Bytes rowsMissing = MakeBmpFile(16, 16, Gradient);
    rowsMissing.resize(rowsMissing.size() - 10);
    seeds["rows-missing.bmp"] = FitInput(16, 16, 200, rowsMissing);
    // Budgets at both ends: more than any stream of the size takes, and too few bytes for one.
    seeds["large-budget.bmp"] = FitInput(64, 48, 60000, MakeBmpFile(40, 30, Gradient));
    seeds["tiny-budget.jpg"] = FitInput(64, 64, 60, MakeJpegFile(16, 16, Gradient));
    // The other layouts the reader takes: PNG, and BMP with longer headers, 32 bits,
    // colour masks, rows top-down.
    seeds["gradient.png"] = FitInput(40, 24, 900, MakePng(19, 11, Gradient));
    const BmpLayoutCase layouts[] = {{"v4-32-masks-top-down.bmp", 108, 32, true, true},
                                     {"v5-24-top-down.bmp", 124, 24, true, false},
                                     {"info-32-masks.bmp", 40, 32, false, true},
                                     {"v5-32.bmp", 124, 32, false, false}};
    for (const BmpLayoutCase& layout : layouts)
        seeds[layout.name] = FitInput(32, 16, 500, MakeBmpVariant(11, 7, Gradient, layout));
    return seeds;
}

SeedSet MpegSeeds() {
    SeedSet seeds;
    const Bytes stream = SmallStream();
    seeds["plain.m1v"] = stream;
    seeds["program-stream.mpg"] = WrapInProgramStream(stream, 200);
    seeds["odd-width.m1v"] = EncodeRgb(MakeRgbRows(40, 18, Gradient), 40, 18, 300000);
    Bytes cut = stream;
    cut.resize(cut.size() / 2);
    seeds["cut.m1v"] = cut;
    return seeds;
}

// Mods the test kit builds: the travelling mod of the test images, the same archive with
// its members stored (so mutations reach the manifest's text), and a mod of three edits.
SeedSet ModSeeds() {
    const auto archive = [](const Bytes& base, const Bytes& modded) {
        ModuleTable a, b;
        WalkModuleChain(base, a);
        WalkModuleChain(modded, b);
        auto mod = CreateMod(base, a, modded, b, {"seed", "from the test kit"});
        EXPECT_TRUE(mod.has_value());
        return mod ? WriteModArchive(*mod).value_or(Bytes{}) : Bytes{};
    };
    SeedSet seeds;
    seeds["travel.zmod"] = archive(BuildModImages().v1, BuildModImages().v1Modded);
    seeds["three-edits.zmod"] = archive(BuildImage(ComparedImageModules()), BuildImage(EditedComparedModules()));
    std::vector<RawZipMember> stored;
    for (const ZipMember& m : ReadZipArchive(seeds["travel.zmod"]).value_or(std::vector<ZipMember>{}))
        stored.push_back(StoredMember(m.name, m.data));
    seeds["travel-stored.zip"] = BuildRawZip(stored);
    return seeds;
}

// Manifests alone: the two mods' manifests above and the shapes a stranger writes by hand
// (a value nested past the limit inside a font entry and beside the manifest's keys, many
// keys, a title of terminal escapes and markup), kept small.
SeedSet ManifestSeeds() {
    const auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    SeedSet seeds;
    for (const auto& [name, archive] : ModSeeds()) {
        if (name.ends_with(".zip")) continue;
        const auto members = ReadZipArchive(archive).value_or(std::vector<ZipMember>{});
        EXPECT_FALSE(members.empty()) << name;
        if (!members.empty()) seeds[name.substr(0, name.find('.')) + ".json"] = members.front().data;
    }
    seeds["nested-in-entry.json"] = text(ManifestNestedInEntry(40));
    seeds["nested-at-top.json"] = text(ManifestNestedAtTop(40));
    seeds["keys-1000.json"] = text(ManifestWithKeys(1000));
    seeds["title-escapes.json"] = text(ManifestWithTitle("\"\\u001b[2J\\u0007<b>x</b><!--\\u0085\""));
    return seeds;
}

// The PO import's seeds: the export of the image it is fuzzed against (images/po_import),
// filled, fuzzy, plural, with a repeated msgctxt, and cut in the middle of a string.
SeedSet PoImportSeeds() {
    const auto image = fixtures::ImageWithMenuTexts();
    ModuleTable table;
    WalkModuleChain(image, table);
    const auto texts = ReadMenuTexts(image, table, AnalyseFontLibrary(image, table));
    EXPECT_TRUE(texts.has_value());
    const std::string exported = ExportPoFile(*texts, "texts.bin");
    const auto bytes = [](const std::string& text) { return Bytes(text.begin(), text.end()); };
    const auto filled = [&](std::string po, const std::string& from, const std::string& to) {
        po.replace(po.find(from), from.size(), to);
        return po;
    };
    SeedSet seeds;
    seeds["export.po"] = bytes(exported);
    seeds["filled.po"] = bytes(filled(filled(exported, "%d\"\nmsgstr \"\"", "%d\"\nmsgstr \"七 %d\""),
                                      "菜单\"\nmsgstr \"\"", "菜单\"\nmsgstr \"阿\""));
    seeds["fuzzy.po"] = bytes(filled(exported, "msgctxt \"0x00000120\"\nmsgid \"菜单\"\nmsgstr \"\"",
                                     "#, fuzzy\nmsgctxt \"0x00000120\"\nmsgid \"菜单\"\nmsgstr \"单菜\""));
    seeds["plural-repeated.po"] = bytes(
        "msgctxt \"0x00000100\"\nmsgid \"一丁 %d\"\nmsgid_plural \"x\"\nmsgstr[0] \"七 %d\"\n\n"
        "msgctxt \"0x00000100\"\nmsgid \"y\"\nmsgstr \"z\"\n#~ msgid \"old\"\n#~ msgstr \"new\"\n");
    seeds["cut.po"] = bytes(exported.substr(0, exported.size() / 2 + 3));
    return seeds;
}

// The font file target's input: a style byte (bit 0 bold, bit 1 italic, the size above),
// then a font built by the test kit: whole, cut short, and with holes and many contours.
SeedSet FontFileSeeds() {
    using fixtures::TrueTypeRectangle;
    const Bytes simple = fixtures::BuildTrueTypeFont({
        {u'一', {TrueTypeRectangle(0, 368, 1024, 512)}},
        {u'口', {TrueTypeRectangle(0, -144, 1024, 880), {{128, 0}, {896, 0}, {896, 768}, {128, 768}}}},
    });
    std::vector<fixtures::TrueTypeGlyph> many;
    for (char16_t c : std::u16string(u",Aag一口海")) {
        fixtures::TrueTypeGlyph glyph{c, {}, static_cast<std::uint16_t>(c < 0x80 ? 512 : 1024)};
        for (std::int16_t k = 0; k < 4; ++k)
            glyph.contours.push_back(TrueTypeRectangle(static_cast<std::int16_t>(40 + 100 * k), static_cast<std::int16_t>(-100 + 200 * k),
                                                       static_cast<std::int16_t>(120 + 100 * k), static_cast<std::int16_t>(60 + 200 * k)));
        many.push_back(std::move(glyph));
    }
    const Bytes busy = fixtures::BuildTrueTypeFont(many, "Zelmor Busy");
    const auto withStyle = [](std::uint8_t style, const Bytes& font) {
        Bytes out{style};
        out.insert(out.end(), font.begin(), font.end());
        return out;
    };
    SeedSet seeds;
    seeds["regular.ttf"] = withStyle(0x18, simple);
    seeds["bold-italic.ttf"] = withStyle(0x03, simple);
    seeds["cut.ttf"] = withStyle(0x01, Bytes(simple.begin(), simple.begin() + static_cast<std::ptrdiff_t>(simple.size() / 2)));
    seeds["busy.ttf"] = withStyle(0x2D, busy);
    return seeds;
}

// `where` is a folder below fuzz/: corpus/<target> for seeds, images/<target> for images.
void CheckSeeds(const std::string& where, const SeedSet& seeds) {
    const std::filesystem::path folder = std::filesystem::path(ZELMOR_SOURCE_DIR) / "fuzz" / where;
    const bool write = std::getenv("ZELMOR_WRITE_FUZZ_SEEDS") != nullptr;
    if (write) std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : seeds) {
        if (write) {
            ASSERT_TRUE(WriteFileAtomic(folder / name, bytes)) << where << "/" << name;
        }
        const auto stored = ReadWholeFile(folder / name);
        ASSERT_TRUE(stored) << where << "/" << name << ": run test_reliability with ZELMOR_WRITE_FUZZ_SEEDS=1";
        EXPECT_EQ(*stored, bytes) << where << "/" << name << ": run test_reliability with ZELMOR_WRITE_FUZZ_SEEDS=1";
    }
}

// The font seeds are only worth their bytes if the locator finds their libraries.
TEST(FuzzSeeds, FontSeedsHoldLocatableLibraries) {
    for (const auto& [name, image] : ImageSeeds()) {
        if (name.find("font") == std::string::npos) continue;
        ModuleTable table;
        WalkModuleChain(image, table);
        FontLibrary library;
        EXPECT_TRUE(LocateFontLibrary(library, MainCodeData(image, table))) << name;
        if (name.rfind("small-", 0) == 0) {
            EXPECT_LE(image.size(), 20480u) << name;
        }
    }
}

TEST(FuzzSeeds, MatchTheBuilders) {
    CheckSeeds("corpus/image_open", ImageSeeds());
    CheckSeeds("corpus/import_save", ImportSeeds());
    CheckSeeds("corpus/unpack", UnpackSeeds());
    CheckSeeds("corpus/character_list", CharacterListSeeds());
    CheckSeeds("corpus/picture_input", PictureSeeds());
    CheckSeeds("corpus/edit_sequence", EditSeeds());
    CheckSeeds("images/edit_sequence", EditImages().images);
    CheckSeeds("corpus/mpeg_decode", MpegSeeds());
    CheckSeeds("corpus/mod_read", ModSeeds());
    CheckSeeds("corpus/mod_manifest", ManifestSeeds());
    CheckSeeds("corpus/font_file", FontFileSeeds());
    CheckSeeds("corpus/po_import", PoImportSeeds());
    CheckSeeds("images/po_import", {{"texts.bin", fixtures::ImageWithMenuTexts()}});
}

}  // namespace
}  // namespace zelmor::testing
