// Module entries as hunks: the changed bytes of the main code with their context, found
// again in another version of the main code whose bytes moved and whose font library
// differs; refused where the context changed or occurs twice; and the manifest's hunk
// fields held to their limits as they are read.
#include <gtest/gtest.h>

#include <functional>

#include "fixtures/image_builder.h"
#include "opened_image.h"
#include "common/limits.h"
#include "edit/image_state.h"
#include "fixtures/compared_images.h"
#include "fixtures/font_library_builder.h"
#include "fixtures/mod_fixtures.h"
#include "image/module_crc.h"
#include "image/module_io.h"
#include "mod/mod_apply.h"
#include "mod/mod_create.h"
#include "mod/mod_hunks.h"
#include "mod/mod_texts.h"
#include "mod/sha256.h"

namespace zelmor {
namespace {

using testing::MakeMod;
using testing::Opened;

using Bytes = std::vector<std::uint8_t>;

// The code is copied into the main code data from offset 64, so a main-code offset maps to code
// index offset minus 64: the change at 2000 sits at code index 1936 and the insertion at 1000 sits
// at index 936.
constexpr std::int64_t kCodeStart = 64;
// The 16 changed bytes start at main-code offset 2000 (0x7D0), the offset the hunk records and the
// refusals name.
constexpr std::int64_t kChangeAt = 2000;
// The insertion comes before the change, so in version 2 every byte from 1000 on, the change
// included, lies 64 bytes later: 2000 becomes 2064 (0x810).
constexpr std::int64_t kInsertAt = 1000;
constexpr std::int64_t kInserted = 64;

// Main code data: the code (from kCodeStart) with a font library behind it.
fixtures::FontLibrarySpec FontAt(std::int64_t codeTableStart, int hanzi = 150) {
    // The spec places the font library's code table at `codeTableStart` and varies the number of
    // hanzi before the pair, so two versions can hold libraries of other characters.
    fixtures::FontLibrarySpec spec;
    spec.codeTableStart = codeTableStart;
    spec.hanziBeforePair = hanzi;
    return spec;
}

// The code is written over the library data from kCodeStart, so the library must start past the
// code's end. In version 2 the code of 3964 bytes ends at 4028, before the library at 5064.
Bytes MainCode(const Bytes& code, const fixtures::FontLibrarySpec& font) {
    Bytes data = fixtures::BuildFontLibrary(font).data;
    std::copy(code.begin(), code.end(), data.begin() + kCodeStart);
    data.resize(data.size() + 256, 0x00);  // room behind the map for the records of a new list
    return data;
}

// Only the main code module of the compared image set is replaced. Its room is fixed at 0x6000 for
// every version built here, version 2's longer data included.
Bytes ImageWithMainCode(const Bytes& mainCode) {
    std::vector<ModuleSpec> modules = testing::ComparedImageModules();
    modules[testing::kComparedMainCode].data = mainCode;
    modules[testing::kComparedMainCode].room = 0x6000;
    return BuildImage(modules);
}

// Default member initializers run before the constructor body, so `code` and `newBytes` are ready
// when the three images are built from them.
struct Versions {
    Bytes code = CodeBytes(3900, 7);
    Bytes v1, v1Modded, v2;
    Bytes newBytes = CodeBytes(16, 99);
    Versions() {
        v1 = ImageWithMainCode(MainCode(code, {}));
        Bytes changed = code;
        // The 16 new bytes go to code index 2000 - 64 = 1936, main-code offset 2000.
        std::copy(newBytes.begin(), newBytes.end(), changed.begin() + (kChangeAt - kCodeStart));
        v1Modded = ImageWithMainCode(MainCode(changed, {}));
        // Version 2: 64 bytes inserted before the change, a library of other characters behind.
        Bytes moved = code;
        const Bytes inserted = CodeBytes(kInserted, 3);
        moved.insert(moved.begin() + (kInsertAt - kCodeStart), inserted.begin(), inserted.end());
        // The library moves by the same 64 bytes and holds 140 hanzi instead of 150, so the hunk
        // has to be found in a main code whose bytes moved and whose library differs.
        v2 = ImageWithMainCode(MainCode(moved, FontAt(5000 + kInserted, 140)));
    }
};

TEST(ModHunks, TheMainCodeChangeTravelsAsOneHunkAndLandsWhereItsContextMoved) {
    const Versions v;
    const Mod mod = MakeMod(v.v1, v.v1Modded);
    // Only the main code differs between v1 and v1Modded, so the mod has exactly one entry, and
    // its 16 changed bytes form one hunk.
    ASSERT_EQ(mod.manifest.entries.size(), 1u);
    const ModEntry& entry = mod.manifest.entries[0];
    EXPECT_EQ(mod.manifest.formatVersion, kModHunkFormatVersion);
    ASSERT_EQ(entry.hunks.size(), 1u);
    EXPECT_EQ(entry.hunks[0].offset, kChangeAt);
    EXPECT_EQ(entry.hunks[0].newBytes, v.newBytes);
    // Sixteen bytes of context are already unique in this code, so the context never grows and the
    // hunk may be searched for.
    EXPECT_EQ(entry.hunks[0].before.size(), 16u);
    EXPECT_FALSE(entry.hunks[0].exactOnly);

    Opened target(v.v2);
    const Opened before(v.v2);
    ASSERT_TRUE(before.state.font.located());
    // The character counts differ, so the target's library really is another one, not a copy of
    // v1's.
    ASSERT_NE(before.state.font.charCount, Opened(v.v1).state.font.charCount);
    const ModApplyReport report = ApplyMod(target.image, target.state, mod);
    ASSERT_FALSE(report.Refused()) << report.refusals[0];
    ASSERT_EQ(report.applied.size(), 1u);
    ASSERT_EQ(report.applied[0].hunks.size(), 1u);
    const HunkPlace& place = report.applied[0].hunks[0];
    EXPECT_EQ(place.placement, HunkPlacement::ByContext);
    // 2000 + 64 = 2064: the context is found where the insertion pushed it.
    EXPECT_EQ(place.targetOffset, kChangeAt + kInserted);
    // The question the window and the page ask lists the hunk under its module with where it goes.
    ModTrial trial;
    trial.report = report;
    const std::string question = ModApplyQuestion(mod, trial, "m.zmod");
    // 0x7D0 is the recorded offset 2000 and 0x810 the found offset 2064, 64 bytes later; the image
    // offset follows in parentheses.
    EXPECT_NE(question.find("  模块 \"maincode\": 1 个片段 (按上下文定位)\n      maincode+0x000007D0 (16 bytes): at "
                            "maincode+0x00000810 by context, 64 bytes later (0x"),
              std::string::npos)
        << question;
    // The new bytes at the shifted place, every other byte of version 2 as it was.
    Bytes expected = before.MainCode();
    std::copy(v.newBytes.begin(), v.newBytes.end(), expected.begin() + kChangeAt + kInserted);
    EXPECT_EQ(target.MainCode(), expected);
    // Both images are saved, then the main code data and each module's first 128 bytes are copied
    // from the result into the untouched save. If the two then match, the apply changed nothing
    // outside those places.
    Bytes rest = before.Saved(), got = target.Saved();
    EXPECT_EQ(rest.size(), got.size());
    const std::int64_t data = *target.state.table.MainCode();
    // The report gives the image offset of the main code data, the same offset the table holds
    // after the apply.
    EXPECT_EQ(report.applied[0].dataImageOffset, data);
    std::copy(got.begin() + data, got.begin() + data + static_cast<std::int64_t>(expected.size()), rest.begin() + data);
    for (int i = 0; i < target.state.table.count; ++i) {  // CRCs aside
        const ModuleEntry& m = target.state.table.modules[static_cast<std::size_t>(i)];
        // A module's first 128 bytes hold its header, which the save rewrites with new CRCs; those
        // are excluded from the comparison.
        std::copy(got.begin() + m.start, got.begin() + m.start + 128, rest.begin() + m.start);
    }
    EXPECT_EQ(got, rest);
}

TEST(ModHunks, TheBaseTakesTheHunksAsRecordedAndTwiceIsOnce) {
    const Versions v;
    const Mod mod = MakeMod(v.v1, v.v1Modded);
    // One mod is applied to its own base and to the moved version: on v1 the hunk lands at its
    // recorded place, on v2 it is found by context.
    for (const Bytes* image : {&v.v1, &v.v2}) {
        Opened once(*image);
        const ModApplyReport first = ApplyMod(once.image, once.state, mod);
        ASSERT_FALSE(first.Refused()) << first.refusals[0];
        EXPECT_EQ(first.applied[0].hunks[0].placement, image == &v.v1 ? HunkPlacement::AsRecorded : HunkPlacement::ByContext);
        if (image == &v.v1) {
            // On its base the mod gives back the modded image byte for byte.
            EXPECT_EQ(once.Saved(), v.v1Modded);
        }
        // The second apply runs on the saved result: every hunk is found already applied and the
        // saved bytes stay the same.
        Opened twice(once.Saved());
        const ModApplyReport again = ApplyMod(twice.image, twice.state, mod);
        ASSERT_FALSE(again.Refused()) << again.refusals[0];
        EXPECT_TRUE(again.applied[0].alreadyApplied);
        EXPECT_EQ(again.applied[0].text, kAlreadyAppliedText);
        EXPECT_EQ(twice.Saved(), once.Saved());
    }
}

TEST(ModHunks, AChangedOrDoubledContextIsRefusedNamingTheHunkAndNothingChanges) {
    const Versions v;
    const Mod mod = MakeMod(v.v1, v.v1Modded);
    // In version 2's code the change sits at index 2000 + 64 - 64 = 2000.
    const std::int64_t at = kChangeAt + kInserted - kCodeStart;  // the change in version 2's code
    struct Case {
        const char* name;
        std::function<void(Bytes&)> edit;
        const char* said;
    };
    const Case cases[] = {
        {"a context byte changed", [&](Bytes& code) { code[static_cast<std::size_t>(at - 3)] ^= 0x40; }, "原字节连同上下文找到 0 处"},
        {"the hunk with its context twice",
         [&](Bytes& code) { std::copy(code.begin() + at - 40, code.begin() + at + 56, code.begin() + 3000); },
         "原字节连同上下文找到 多于 1 处"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes code = v.code;
        const Bytes inserted = CodeBytes(kInserted, 3);
        code.insert(code.begin() + (kInsertAt - kCodeStart), inserted.begin(), inserted.end());
        c.edit(code);
        // Each case builds a fresh version 2 with the insertion, applies its edit, and places the
        // library 64 bytes later as in Versions.
        Opened target(ImageWithMainCode(MainCode(code, FontAt(5000 + kInserted))));
        const Bytes untouched = target.image;
        const ModApplyReport report = ApplyMod(target.image, target.state, mod);
        ASSERT_EQ(report.refusals.size(), 1u);
        // The refusal names the hunk by its recorded place, maincode+0x7D0, not by where it was
        // sought.
        EXPECT_NE(report.refusals[0].find("maincode+0x000007D0"), std::string::npos) << report.refusals[0];
        EXPECT_NE(report.refusals[0].find(c.said), std::string::npos) << report.refusals[0];
        EXPECT_EQ(target.image, untouched);
        // --exact never searches: the module is not the base.
        const ModApplyReport exact = ApplyMod(target.image, target.state, mod, {.only = {}, .refit = false, .exact = true});
        ASSERT_EQ(exact.refusals.size(), 1u);
        EXPECT_NE(exact.refusals[0].find("--exact"), std::string::npos) << exact.refusals[0];
    }
}

// A stranger's mod whose two hunks claim one place in the target: neither is written.
TEST(ModHunks, TwoHunksFoundAtOnePlaceAreRefused) {
    const Versions v;
    Mod mod = MakeMod(v.v1, v.v1Modded);
    std::vector<ModHunk>& hunks = mod.manifest.entries[0].hunks;
    // The copied hunk has the same context and old bytes, so both are found at one place even
    // though the second records offset 2100 (0x834). The overlap refuses both and leaves the image
    // as it was.
    hunks.push_back(hunks[0]);
    hunks[1].offset += 100;
    Opened target(v.v2);
    const Bytes untouched = target.image;
    const ModApplyReport report = ApplyMod(target.image, target.state, mod);
    ASSERT_EQ(report.refusals.size(), 1u);
    EXPECT_NE(report.refusals[0].find("maincode+0x000007D0 与 maincode+0x00000834 在目标中找到的位置重叠"), std::string::npos)
        << report.refusals[0];
    EXPECT_EQ(target.image, untouched);
}

// --only maincode takes the main code's bytes and leaves the font library as the target has it.
TEST(ModHunks, OnlyTheMainCodeLeavesTheFontLibrary) {
    const Versions v;
    // The modded image also has another glyph for its first character.
    Bytes changed = v.code;
    std::copy(v.newBytes.begin(), v.newBytes.end(), changed.begin() + (kChangeAt - kCodeStart));
    Opened modded(ImageWithMainCode(MainCode(changed, {})));
    // The font import also writes into the main code, where the library lives, so the modded image
    // differs from v1 in library bytes as well as in the 16 code bytes.
    const auto font = ImportFontGlyphsChecked(modded.image, modded.state, testing::ModdedFontList(), testing::ModdedFontGlyphs());
    ASSERT_TRUE(font.has_value()) << font.error().message;
    const Mod mod = MakeMod(v.v1, modded.Saved());
    std::vector<std::string> labels;
    for (const ModEntry& e : mod.manifest.entries) labels.push_back(e.Label() + (e.HasHunks() ? " hunks" : " whole"));
    // The library bytes travel in the font entry, while the main code entry still holds only the
    // one code hunk, so the hunks leave out the library's ranges.
    EXPECT_EQ(labels, (std::vector<std::string>{"maincode hunks", "font whole"}));
    EXPECT_EQ(mod.manifest.entries[0].hunks.size(), 1u);

    Opened target(v.v2);
    const Opened before(v.v2);
    // With only "maincode" the font entry is skipped: the target keeps its font state and every
    // byte in its library ranges.
    ASSERT_FALSE(ApplyMod(target.image, target.state, mod, {.only = {"maincode"}}).Refused());
    EXPECT_EQ(target.state.font, before.state.font);
    const ByteView now = MainCodeData(target.image, target.state.table), was = MainCodeData(before.image, before.state.table);
    for (const auto& [offset, length] : FontLibraryRanges(before.state.font))
        EXPECT_TRUE(std::equal(now.begin() + offset, now.begin() + offset + length, was.begin() + offset)) << offset;
}

// A mod of the whole-data form (format version 1) still applies where the module holds its base.
TEST(ModHunks, AVersionOneModStillApplies) {
    const Versions v;
    Mod mod = MakeMod(v.v1, v.v1Modded);
    ModEntry& entry = mod.manifest.entries[0];
    const Opened a(v.v1), b(v.v1Modded);
    // The entry is turned into the whole-data form: no hunks, a payload holding the modded main
    // code, and hashes of the base and new data.
    entry.hunks.clear();
    entry.payload = "module-1.bin";
    entry.baseSha256 = *Sha256Hex(a.MainCode());
    entry.newSha256 = *Sha256Hex(b.MainCode());
    mod.payloads[entry.payload] = b.MainCode();
    auto archive = WriteModArchive(mod);
    ASSERT_TRUE(archive.has_value());
    auto read = ReadModArchive(*archive);
    ASSERT_TRUE(read.has_value()) << read.error().message;
    // After the archive round trip the manifest reads as kModFormatVersion, the whole-data format,
    // once no entry holds hunks.
    EXPECT_EQ(read->manifest.formatVersion, kModFormatVersion);
    Opened target(v.v1);
    ASSERT_FALSE(ApplyMod(target.image, target.state, *read).Refused());
    EXPECT_EQ(target.Saved(), v.v1Modded);
}

TEST(ModHunks, HunksOfChangesMergeContextGrowsAndStopsAtCarriedRanges) {
    const Bytes base = CodeBytes(4096, 1);
    struct Case {
        const char* name;
        std::vector<std::int64_t> changed;  // offsets whose byte is flipped
        ByteRanges carried;
        std::vector<std::pair<std::int64_t, std::int64_t>> hunks;  // offset, old length
    };
    const Case cases[] = {
        {"31 bytes apart merge", {100, 132}, {}, {{100, 33}}},
        {"32 bytes apart stay two", {100, 133}, {}, {{100, 1}, {133, 1}}},
        {"a carried range between keeps them apart", {100, 120}, {{110, 112}}, {{100, 1}, {120, 1}}},
        {"changes inside a carried range are no hunk", {100, 500}, {{490, 510}}, {{100, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes modded = base;
        for (const std::int64_t at : c.changed) modded[static_cast<std::size_t>(at)] ^= 0xFF;
        auto hunks = MakeHunks(base, modded, c.carried);
        ASSERT_TRUE(hunks.has_value()) << hunks.error().message;
        std::vector<std::pair<std::int64_t, std::int64_t>> got;
        for (const ModHunk& h : *hunks) got.emplace_back(h.offset, static_cast<std::int64_t>(h.oldBytes.size()));
        EXPECT_EQ(got, c.hunks);
        for (const ModHunk& h : *hunks) {
            // The context on either side must end before a carried range begins, or begin after it
            // ends.
            for (const auto& [from, to] : c.carried)  // context stops at the carried range
                EXPECT_TRUE(h.offset - static_cast<std::int64_t>(h.before.size()) >= to ||
                            h.offset + static_cast<std::int64_t>(h.oldBytes.size() + h.after.size()) <= from);
        }
    }
    // Context grows by 16 until unique: the 48 bytes around the change also stand at 3000.
    Bytes repeated = base;
    // 48 bytes of base from 976 to 1024 are copied to 2976. A 16-byte context on each side of 1000
    // lies inside the copy, so it occurs twice. Grown to 32, the before context starts at 968,
    // outside the copy, and is unique.
    std::copy(repeated.begin() + 1000 - 24, repeated.begin() + 1000 + 24, repeated.begin() + 3000 - 24);
    Bytes modded = repeated;
    modded[1000] ^= 0xFF;
    auto grown = MakeHunks(repeated, modded, {});
    ASSERT_TRUE(grown.has_value());
    ASSERT_EQ(grown->size(), 1u);
    EXPECT_EQ((*grown)[0].before.size(), 32u);
    EXPECT_FALSE((*grown)[0].exactOnly);
    // A change in a run of one byte value is never unique: exact only, 256 bytes a side.
    Bytes flat(4096, 0x00), flatModded = flat;
    flatModded[2000] = 1;
    auto flatHunks = MakeHunks(flat, flatModded, {});
    ASSERT_TRUE(flatHunks.has_value());
    EXPECT_TRUE((*flatHunks)[0].exactOnly);
    EXPECT_EQ((*flatHunks)[0].before.size(), kMaxModHunkContextBytes);
    // Past the limits the entry carries the whole data.
    Bytes many = Bytes(2 * 33 * (kMaxModHunksPerEntry + 1), 0);
    Bytes manyModded = many;
    for (std::size_t k = 0; k < manyModded.size(); k += 33) manyModded[k] = 1;
    EXPECT_EQ(MakeHunks(many, manyModded, {}).error().code, ErrorCode::TooLarge);
    // Every byte differs, so one run of old bytes is 100 longer than the limit on a hunk's old
    // bytes.
    Bytes longRun(kMaxModHunkOldBytes + 100, 0), longModded(kMaxModHunkOldBytes + 100, 1);
    EXPECT_EQ(MakeHunks(longRun, longModded, {}).error().code, ErrorCode::TooLarge);
}

TEST(ModHunks, TheSearchCountsEveryPatternInOnePassAndSkipsMaskedMatches) {
    Bytes data = CodeBytes(10000, 5);
    // The 40 bytes at 100 are copied to 5000, so this pattern occurs twice and its first hit is
    // 100.
    const Bytes a(data.begin() + 100, data.begin() + 140);
    std::copy(a.begin(), a.end(), data.begin() + 5000);  // a twice
    const Bytes b(data.begin() + 7000, data.begin() + 7003);  // short: found once
    const Bytes none = CodeBytes(40, 77);
    // The list repeats `a`, and each list position gets its own count, so the fourth result equals
    // the first.
    auto hits = FindPatterns({a, b, none, a}, data, {});
    ASSERT_TRUE(hits.has_value());
    EXPECT_EQ((*hits)[0].count, 2);
    EXPECT_EQ((*hits)[0].first, 100);
    EXPECT_EQ((*hits)[1].count, 1);
    EXPECT_EQ((*hits)[1].first, 7000);
    EXPECT_EQ((*hits)[2].count, 0);
    EXPECT_EQ((*hits)[3].count, 2);
    // A match that touches a masked range does not count.
    auto masked = FindPatterns({a}, data, {{5039, 5040}});
    ASSERT_TRUE(masked.has_value());
    EXPECT_EQ((*masked)[0].count, 1);
}

// A stranger's hunks are held to the limits before anything is searched.
TEST(ModHunks, HunksPastTheLimitsAreRefusedAsTheManifestIsRead) {
    const Versions v;
    Mod mod = MakeMod(v.v1, v.v1Modded);
    const std::string good = ModManifestText(mod.manifest);
    // The unaltered manifest reads, so each failure below comes from its one edit.
    ASSERT_TRUE(ReadModManifest(ByteView(reinterpret_cast<const std::uint8_t*>(good.data()), good.size())).has_value());
    // 32 hex digits are 16 bytes, so `new` becomes 17 bytes against 16 old.
    const std::string hex16(32, 'a');
    struct Case {
        const char* name;
        std::function<void(Json&)> edit;
    };
    const Case cases[] = {
        {"uppercase hex", [](Json& h) { h["old"] = std::string(h["old"]).replace(0, 2, "AB"); }},
        {"odd hex", [](Json& h) { h["new"] = std::string(h["new"]) + "a"; }},
        {"old and new of other lengths", [&](Json& h) { h["new"] = hex16 + "00"; }},
        {"context past 256", [](Json& h) { h["before"] = std::string(2 * 257, '0'); }},
        {"old past 64 KiB", [](Json& h) { h["old"] = h["new"] = std::string(2 * (kMaxModHunkOldBytes + 1), '0'); }},
        {"before the module's start", [](Json& h) { h["offset"] = 3; }},
        {"past the module's end", [](Json& h) { h["offset"] = 1 << 20; }},
        {"no exactOnly", [](Json& h) { h.erase("exactOnly"); }},
        {"overlapping hunks", [](Json& h) { h["offset"] = h["offset"].get<std::int64_t>(); }},
    };
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].name);
        Json json = ModManifestJson(mod.manifest);
        Json& hunks = json["entries"][0]["hunks"];
        cases[k].edit(hunks[0]);
        if (k + 1 == std::size(cases)) hunks.push_back(hunks[0]);  // the same hunk twice
        const std::string text = JsonText(json, 0);
        EXPECT_FALSE(ReadModManifest(ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())).has_value());
    }
    Json json = ModManifestJson(mod.manifest);
    Json& hunks = json["entries"][0]["hunks"];
    // This makes kMaxModHunksPerEntry + 1 copies. The refusal has to name the count limit, 4096,
    // rather than some other rule.
    for (std::size_t k = 0; k < kMaxModHunksPerEntry; ++k) hunks.push_back(hunks[0]);
    const std::string text = JsonText(json, 0);
    auto read = ReadModManifest(ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    ASSERT_FALSE(read.has_value());
    EXPECT_NE(read.error().message.find("4096"), std::string::npos) << read.error().message;
}

// A change of 16 bytes and one text in a main code of 1.5 MiB travels in a small file.
TEST(ModHunks, SixteenBytesAndOneTextOfALargeMainCodeMakeASmallFile) {
    // 1.5 MiB minus 8000 leaves room behind the code for the library placed 1000 bytes past its
    // end, all within the room of 0x190000.
    Bytes code = CodeBytes(1536 * 1024 - 8000, 11);
    const std::int64_t text = 600000;
    const Bytes menu = {0x00, 0xCF, 0xB5, 0xCD, 0xB3, 0xC9, 0xE8, 0xD6, 0xC3, 0x00};  // "系统设置"
    std::copy(menu.begin(), menu.end(), code.begin() + text);
    auto mainCode = [&](const Bytes& c) {
        Bytes data = fixtures::BuildFontLibrary(FontAt(static_cast<std::int64_t>(c.size()) + 1000)).data;
        std::copy(c.begin(), c.end(), data.begin() + kCodeStart);
        return data;
    };
    Bytes changed = code;
    const Bytes sixteen = CodeBytes(16, 5);
    std::copy(sixteen.begin(), sixteen.end(), changed.begin() + 300000);
    const Bytes option = {0xD1, 0xA1, 0xCF, 0xEE};  // "选项" in place of "设置"
    // Bytes 5 to 8 of the menu text are replaced. Their main-code offset is 600000 + 5 + 64 =
    // 600069 = 0x92805, the place the text hunk names.
    std::copy(option.begin(), option.end(), changed.begin() + text + 5);
    std::vector<ModuleSpec> modules = testing::ComparedImageModules();
    modules[testing::kComparedMainCode].room = 0x190000;
    modules[testing::kComparedMainCode].data = mainCode(code);
    const Opened a(BuildImage(modules));
    modules[testing::kComparedMainCode].data = mainCode(changed);
    const Opened b(BuildImage(modules));
    ASSERT_TRUE(a.state.font.located());
    auto mod = CreateMod(a.image, a.state.table, b.image, b.state.table, {});
    ASSERT_TRUE(mod.has_value()) << mod.error().message;
    ASSERT_EQ(mod->manifest.entries.size(), 1u);
    // The 16 bytes at code index 300000 and the 4 text bytes are far apart and form two hunks,
    // sorted by offset, the text one second.
    EXPECT_EQ(mod->manifest.entries[0].hunks.size(), 2u);
    auto archive = WriteModArchive(*mod);
    ASSERT_TRUE(archive.has_value());
    // Only the hunks and their context travel, not the 1.5 MiB main code, so the archive stays
    // within 2 KiB.
    EXPECT_LE(archive->size(), 2048u);
    // The text hunk is named by the menu-text rule, old and new, from the mod alone.
    const ModEntry& entry = mod->manifest.entries[0];
    EXPECT_EQ(ModHunkText(entry, entry.hunks[1]),
              "maincode+0x00092805, 4 bytes, old c9e8d6c3, new d1a1cfee, 系统设置 → 系统选项");
    // The 16 code bytes are not read as a text, so their hunk shows no old-to-new arrow.
    EXPECT_EQ(ModHunkText(entry, entry.hunks[0]).find("→"), std::string::npos);
}

TEST(ModHunks, PlacesAreSaidWithTheModuleOffsetAndTheImageOffset) {
    struct Case {
        HunkPlace place;
        std::int64_t dataImageOffset;
        const char* text;
    };
    const Case cases[] = {
        {{0x800, 16, HunkPlacement::AsRecorded, 0x800}, 0x30080, "at maincode+0x00000800 as recorded (0x00030880)"},
        {{0x800, 16, HunkPlacement::ByContext, 0x840}, 0x30080, "at maincode+0x00000840 by context, 64 bytes later (0x000308C0)"},
        {{0x800, 16, HunkPlacement::ByContext, 0x7F0}, -1, "at maincode+0x000007F0 by context, 16 bytes earlier"},
        {{0x800, 16, HunkPlacement::ByContext, 0x800}, -1, "at maincode+0x00000800 by context"},
        {{0x800, 16, HunkPlacement::AlreadyApplied, 0x840}, 0x30080, "already applied"},
    };
    for (const Case& c : cases) EXPECT_EQ(HunkPlaceText("maincode", c.place, c.dataImageOffset), c.text);
}

}  // namespace
}  // namespace zelmor
