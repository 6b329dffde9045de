// A mod made on version 1 of an image and applied to version 2: every changed part arrives,
// every other byte of version 2's modules stays, applying twice equals applying once, and a
// target that does not hold the base is refused with nothing changed.
#include <gtest/gtest.h>

#include "opened_image.h"
#include "edit/image_state.h"
#include "fixtures/compared_images.h"
#include "fixtures/mod_fixtures.h"
#include "fixtures/picture_fixtures.h"
#include "fixtures/picture_streams.h"
#include "fixtures/temp_dir.h"
#include "font/glyph.h"
#include "image/module_crc.h"
#include "image/module_io.h"
#include "mod/mod_apply.h"
#include "mod/mod_create.h"
#include "mod/sha256.h"

namespace zelmor {
namespace {

using testing::MakeMod;
using testing::Opened;

using testing::BuildModImages;

int Named(const ModuleTable& table, const std::string& name) { return FindModuleByName(table, name, 1); }

std::vector<std::uint8_t> Data(const Opened& o, const std::string& name) {
    auto data = ModuleData(o.state.table, Named(o.state.table, name), o.image);
    EXPECT_TRUE(data.has_value()) << name;
    return data ? *data : std::vector<std::uint8_t>{};
}

TEST(ModTravel, CarriesEveryChangedPartByMeaning) {
    const Mod mod = MakeMod(BuildModImages().v1, BuildModImages().v1Modded);
    std::vector<std::string> labels;
    for (const ModEntry& e : mod.manifest.entries) labels.push_back(std::string(ModEntryKindName(e.kind)) + ":" + e.Label());
    EXPECT_EQ(labels, (std::vector<std::string>{"module:channels", "module:resource", "picture:picture", "settings:settings",
                                                "font:font"}));
    EXPECT_EQ(mod.manifest.title, "title");
    EXPECT_EQ(mod.manifest.writer.rfind("zelmor ", 0), 0u);
    // The picture import moved the module behind the picture; the picture entry makes the
    // same moves where it is applied, so nothing is left out.
    EXPECT_TRUE(mod.manifest.notCarried.empty()) << mod.manifest.notCarried.front();
    const ModEntry& font = mod.manifest.entries[4];
    EXPECT_EQ(mod.Payload(font).size(), 6 * kModFontRecordBytes);
    EXPECT_EQ(mod.Payload(mod.manifest.entries[2]), testing::ModdedPictureStream());
    EXPECT_EQ(mod.Payload(mod.manifest.entries[3]), (std::vector<std::uint8_t>{1, 9}));
    // A module entry of unchanged length carries its changed bytes of the unpacked data as
    // hunks, the hashes those of the data.
    const Opened v1(BuildModImages().v1), modded(BuildModImages().v1Modded);
    const ModEntry& resource = mod.manifest.entries[1];
    ASSERT_EQ(resource.hunks.size(), 1u);
    EXPECT_EQ(resource.hunks[0].offset, 3000);
    EXPECT_EQ(resource.hunks[0].newBytes, (std::vector<std::uint8_t>{Data(modded, "resource")[3000]}));
    EXPECT_TRUE(mod.Payload(resource).empty());
    EXPECT_EQ(resource.baseSha256, *Sha256Hex(Data(v1, "resource")));
    EXPECT_EQ(resource.newSha256, *Sha256Hex(Data(modded, "resource")));
}

TEST(ModTravel, AppliedToVersionTwoGivesTheEditsAndKeepsEverythingElse) {
    const Mod mod = MakeMod(BuildModImages().v1, BuildModImages().v1Modded);
    Opened v2(BuildModImages().v2);
    const Opened before(BuildModImages().v2);
    const ModApplyReport report = ApplyMod(v2.image, v2.state, mod);
    ASSERT_FALSE(report.Refused()) << report.refusals[0];
    ASSERT_EQ(report.applied.size(), 5u);
    for (const auto& e : report.applied) EXPECT_FALSE(e.alreadyApplied) << e.label;
    const std::vector<std::uint8_t> saved = v2.Saved();
    // The same edits made by hand on version 2 give the same bytes.
    EXPECT_EQ(saved, testing::WithModdedEdits(BuildModImages().v2));

    const Opened out(saved);
    for (int i = 0; i < out.state.table.count; ++i) EXPECT_FALSE(out.state.table.modules[static_cast<std::size_t>(i)].crcBad) << i;
    const Opened modded(BuildModImages().v1Modded);
    EXPECT_EQ(Data(out, "channels"), Data(modded, "channels"));
    EXPECT_EQ(Data(out, "resource"), Data(modded, "resource"));
    EXPECT_TRUE(out.state.table.modules[static_cast<std::size_t>(Named(out.state.table, "resource"))].packed);
    // Every other module of version 2 keeps its data, the one of another size included.
    for (const char* name : {"userdb", "config", "tail"}) EXPECT_EQ(Data(out, name), Data(before, name)) << name;
    EXPECT_EQ(out.image[static_cast<std::size_t>(*out.state.table.MainCode()) + 100], 0x42);
    EXPECT_EQ(out.image[static_cast<std::size_t>(*out.state.table.ModeByte())], 1);
    EXPECT_EQ(out.image[static_cast<std::size_t>(*out.state.table.DwellByte())], 9);
    // The font: the six characters and their glyphs, read back by the locator.
    const ByteView code = MainCodeData(out.image, out.state.table);
    const auto glyphs = LibraryGlyphs(out.state.font, code);
    ASSERT_TRUE(glyphs.has_value());
    const auto wanted = testing::ModdedFontGlyphs();
    EXPECT_TRUE(std::equal(wanted.begin(), wanted.end(), glyphs->begin()));
    const auto list = testing::ModdedFontList();
    EXPECT_TRUE(std::equal(list.begin() + 2, list.end(), code.begin() + out.state.font.codeTableStart));
}

// A glyph drawn again inside its old trimmed length keeps every code point, start byte and
// end entry, so no character counts as changed; the changed bytes are said, not dropped.
TEST(ModTravel, LibraryBytesNoEntryCarriesAreSaid) {
    const std::vector<std::uint8_t> base = testing::WithModdedEdits(BuildModImages().v1);
    std::vector<std::uint8_t> glyphs = testing::ModdedFontGlyphs();
    const auto ink = std::find_if(glyphs.begin(), glyphs.begin() + kGlyphBytes, [](std::uint8_t b) { return b != 0; });
    ASSERT_NE(ink, glyphs.begin() + kGlyphBytes);
    *ink ^= (*ink == 0x01 ? 0x02 : 0x01);  // still ink in the same byte: the same trimmed length
    Opened modded(base);
    ASSERT_FALSE(modded.state.font.standardLayout);
    ASSERT_TRUE(ImportFontGlyphsChecked(modded.image, modded.state, testing::ModdedFontList(), glyphs).has_value());

    const Opened a(base), b(modded.Saved());
    auto alone = CreateMod(a.image, a.state.table, b.image, b.state.table, {});
    ASSERT_FALSE(alone.has_value());
    EXPECT_EQ(alone.error().message.rfind(kNothingToRecordMessage, 0), 0u);
    EXPECT_NE(alone.error().message.find("字库中 1 字节的改变不在改版包中"), std::string::npos) << alone.error().message;

    // With a settings change beside it: the settings are carried, the glyph byte is said.
    ASSERT_TRUE(StoreSettingsChecked(modded.image, modded.state, 2, 5).has_value());
    const Mod mod = MakeMod(base, modded.Saved());
    ASSERT_EQ(mod.manifest.entries.size(), 1u);
    EXPECT_EQ(mod.manifest.entries[0].kind, ModEntryKind::Settings);
    ASSERT_EQ(mod.manifest.notCarried.size(), 1u);
    EXPECT_NE(mod.manifest.notCarried[0].find("字库中 1 字节"), std::string::npos) << mod.manifest.notCarried[0];
    // A font entry that gives the library back says nothing more.
    EXPECT_TRUE(MakeMod(BuildModImages().v1, base).manifest.notCarried.empty() ||
                MakeMod(BuildModImages().v1, base).manifest.notCarried[0].find("字库中") == std::string::npos);
}

// A header field no entry carries is named as the module grid names it.
TEST(ModTravel, HeaderFieldsNotCarriedAreNamed) {
    Opened modded(BuildModImages().v1);
    const int i = Named(modded.state.table, "channels");
    auto segment = *ModuleSegment(modded.state.table, i, modded.image);
    segment[kHeaderDateOffset] ^= 0x01;      // the date
    segment[kModuleHeaderSize + 5] ^= 0x01;   // and a data byte, so there is an entry
    ASSERT_TRUE(ImportSegmentChecked(modded.image, modded.state, i, segment).has_value());
    const Mod mod = MakeMod(BuildModImages().v1, modded.Saved());
    ASSERT_EQ(mod.manifest.notCarried.size(), 1u);
    EXPECT_EQ(mod.manifest.notCarried[0], "模块 \"channels\" 的头部字段改变 (日期)");
}

TEST(ModTravel, PackedModuleUnpacksWithAnIndependentDecoder) {
    const Mod mod = MakeMod(BuildModImages().v1, BuildModImages().v1Modded);
    Opened v2(BuildModImages().v2);
    ASSERT_FALSE(ApplyMod(v2.image, v2.state, mod).Refused());
    const Opened out(v2.Saved());
    const ModuleEntry& m = out.state.table.modules[static_cast<std::size_t>(Named(out.state.table, "resource"))];
    const std::vector<std::uint8_t> packed(out.image.begin() + m.start + 128, out.image.begin() + m.start + 16 + m.length);
    testing::TempDir dir;
    testing::WriteFileBytes(dir / "m.lzma", packed);
    testing::WriteFileBytes(dir / "m.raw", Data(Opened(BuildModImages().v1Modded), "resource"));
    const std::string py = "python3 -c \"import lzma,sys; d=open(sys.argv[1],'rb').read(); "
                           "sys.exit(0 if lzma.decompress(d, format=lzma.FORMAT_ALONE)==open(sys.argv[2],'rb').read() else 1)\" " +
                           testing::ShellQuote((dir / "m.lzma").string()) + " " + testing::ShellQuote((dir / "m.raw").string());
    EXPECT_EQ(testing::RunCommand(py, nullptr), 0);
}

TEST(ModTravel, ApplyingTwiceEqualsApplyingOnce) {
    const Mod mod = MakeMod(BuildModImages().v1, BuildModImages().v1Modded);
    Opened once(BuildModImages().v2);
    ASSERT_FALSE(ApplyMod(once.image, once.state, mod).Refused());
    Opened twice(once.Saved());
    const ModApplyReport again = ApplyMod(twice.image, twice.state, mod);
    ASSERT_FALSE(again.Refused()) << again.refusals[0];
    for (const auto& e : again.applied) EXPECT_TRUE(e.alreadyApplied) << e.label;
    EXPECT_EQ(twice.Saved(), once.Saved());
}

TEST(ModTravel, ATargetWithoutTheBaseIsRefusedNamingEveryModuleAndNothingChanges) {
    const Mod mod = MakeMod(BuildModImages().v1, BuildModImages().v1Modded);
    std::vector<std::uint8_t> other = BuildModImages().v2;
    Opened probe(other);
    // Another channels module and another resource module: both refusals are listed.
    auto channels = Data(probe, "channels");
    channels[10] ^= 0x5A;
    ASSERT_TRUE(ImportModuleChecked(probe.image, probe.state, Named(probe.state.table, "channels"), channels).has_value());
    auto resource = Data(probe, "resource");
    resource[1] ^= 0x5A;
    ASSERT_TRUE(ImportModuleChecked(probe.image, probe.state, Named(probe.state.table, "resource"), resource).has_value());
    Opened target(probe.Saved());
    const std::vector<std::uint8_t> untouched = target.image;
    const ModApplyReport report = ApplyMod(target.image, target.state, mod);
    ASSERT_EQ(report.refusals.size(), 2u);
    EXPECT_TRUE(report.applied.empty());
    EXPECT_EQ(target.image, untouched);
    // Each names its module and its hunk's offset there.
    EXPECT_NE(report.refusals[0].find("channels+0x000002BC"), std::string::npos) << report.refusals[0];
    EXPECT_NE(report.refusals[1].find("resource+0x00000BB8"), std::string::npos) << report.refusals[1];
    // A whole-data entry is refused naming the first 8 hex digits of both hashes.
    Mod whole = mod;
    ModEntry& entry = whole.manifest.entries[0];
    entry.hunks.clear();
    entry.payload = "module-1.bin";
    whole.payloads[entry.payload] = Data(Opened(BuildModImages().v1Modded), "channels");
    const ModApplyReport wholeReport = ApplyMod(target.image, target.state, whole, {.only = {"channels"}});
    ASSERT_EQ(wholeReport.refusals.size(), 1u);
    EXPECT_NE(wholeReport.refusals[0].find(entry.baseSha256.substr(0, 8)), std::string::npos) << wholeReport.refusals[0];
    EXPECT_NE(wholeReport.refusals[0].find(Sha256Hex(channels)->substr(0, 8)), std::string::npos) << wholeReport.refusals[0];
}

TEST(ModTravel, OnlyAppliesTheNamedEntries) {
    const Mod mod = MakeMod(BuildModImages().v1, BuildModImages().v1Modded);
    Opened v2(BuildModImages().v2);
    const Opened before(BuildModImages().v2);
    const ModApplyReport report = ApplyMod(v2.image, v2.state, mod, {.only = {"settings", "channels"}});
    ASSERT_FALSE(report.Refused());
    ASSERT_EQ(report.applied.size(), 2u);
    EXPECT_EQ(v2.image[static_cast<std::size_t>(*v2.state.table.ModeByte())], 1);
    EXPECT_EQ(Data(v2, "resource"), Data(before, "resource"));
    const ModApplyReport unknown = ApplyMod(v2.image, v2.state, mod, {.only = {"nosuch"}});
    ASSERT_EQ(unknown.refusals.size(), 1u);
    EXPECT_NE(unknown.refusals[0].find("nosuch"), std::string::npos);
}

// The picture import moves the module behind the picture; an import made into that module
// before must still be found there by the save.
TEST(ModTravel, AnImportMovedByThePictureImportIsStillHeldAtTheSave) {
    Opened o(BuildModImages().v2);
    auto channels = Data(o, "channels");
    channels[3] ^= 0x11;
    ASSERT_TRUE(ImportModuleChecked(o.image, o.state, Named(o.state.table, "channels"), channels).has_value());
    const std::int32_t before = o.state.table.modules[static_cast<std::size_t>(Named(o.state.table, "channels"))].start;
    ASSERT_TRUE(ImportPictureStreamChecked(o.image, o.state, testing::ModdedPictureStream()).has_value());
    ASSERT_NE(o.state.table.modules[static_cast<std::size_t>(Named(o.state.table, "channels"))].start, before);
    testing::TempDir dir;
    const auto saved = SaveImageChecked(o.image, o.state, dir / "out.bin", {}, false);
    EXPECT_TRUE(saved.has_value()) << (saved ? "" : saved.error().message);
}

// A picture stream longer than the room the target can make: refused naming both sizes,
// or with refit decoded and fitted into that room at the picture's own size. A width that
// is no multiple of 16 is cut from the decoder's padded bitmap, not squeezed: an edge stays
// where it was.
TEST(ModTravel, APictureLongerThanTheRoomIsRefusedOrRefitted) {
    struct Case {
        std::int32_t width;
        std::int64_t room;
        std::int32_t edge;  // black left of it, white from it on, in the top half
    };
    for (const Case c : {Case{160, 0x800, 120}, Case{360, 0x1000, 240}}) {
        SCOPED_TRACE(c.width);
        const auto picture = [&](std::int32_t x, std::int32_t y) {
            if (y < 48) return x < c.edge ? testing::Rgb{0, 0, 0} : testing::Rgb{255, 255, 255};
            const auto h = static_cast<std::uint32_t>((x * 7919) ^ (y * 104729)) * 2654435761u;
            return testing::Rgb{static_cast<std::uint8_t>(h >> 24), static_cast<std::uint8_t>(h >> 16), static_cast<std::uint8_t>(h >> 8)};
        };
        const std::vector<std::uint8_t> big = testing::EncodeRgb(testing::MakeRgbRows(c.width, 96, picture), c.width, 96, 1000000);
        Opened modded(BuildModImages().v1);
        ASSERT_TRUE(ImportPictureStreamChecked(modded.image, modded.state, big).has_value());
        const Mod mod = MakeMod(BuildModImages().v1, modded.Saved());
        // A target whose picture room is small and whose next module gives nothing.
        std::vector<ModuleSpec> small = testing::ComparedImageModules();
        small[testing::kComparedPicture].room = c.room;
        small[testing::kComparedPlain].room = 2000 + 128 + 16 + 64;
        Opened target(BuildImage(small));
        const std::int32_t budget = PlannedPictureBudget(target.image, target.state.table);
        ASSERT_GT(static_cast<std::int64_t>(big.size()), budget);
        const std::vector<std::uint8_t> untouched = target.image;
        const ModApplyReport refused = ApplyMod(target.image, target.state, mod);
        ASSERT_EQ(refused.refusals.size(), 1u);
        EXPECT_NE(refused.refusals[0].find(std::to_string(big.size())), std::string::npos) << refused.refusals[0];
        EXPECT_NE(refused.refusals[0].find(std::to_string(budget)), std::string::npos) << refused.refusals[0];
        EXPECT_EQ(target.image, untouched);
        const ModApplyReport refitted = ApplyMod(target.image, target.state, mod, {.only = {}, .refit = true});
        ASSERT_FALSE(refitted.Refused()) << refitted.refusals[0];
        EXPECT_NE(refitted.applied[0].text.find("refitted"), std::string::npos) << refitted.applied[0].text;
        const ModuleEntry& p = target.state.table.modules[static_cast<std::size_t>(target.state.table.PictureIndex())];
        EXPECT_LE(p.length - 112, budget);
        const auto stream = ModuleDataBytes(target.image, p);
        ASSERT_TRUE(stream.has_value());
        const testing::DecodedPicture decoded = testing::DecodeWithLibavcodec(*stream);
        ASSERT_TRUE(decoded.ok);
        ASSERT_EQ(decoded.width, c.width);
        std::int32_t edge = 0;
        while (edge < c.width && decoded.y[static_cast<std::size_t>(16 * decoded.width + edge)] < 128) ++edge;
        EXPECT_NEAR(edge, c.edge, 1);
    }
}

TEST(ModTravel, NothingToRecordBetweenEqualImages) {
    const Opened a(BuildModImages().v1);
    auto mod = CreateMod(a.image, a.state.table, a.image, a.state.table, {});
    ASSERT_FALSE(mod.has_value());
    EXPECT_EQ(mod.error().message.rfind(kNothingToRecordMessage, 0), 0u);
}

}  // namespace
}  // namespace zelmor
