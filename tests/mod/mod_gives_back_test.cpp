// A mod gives back what it records: for each edit the tool makes, the mod of (BASE, BASE
// edited) applied to BASE gives the edited image's bytes in every part it carries (a module
// entry its data and length), says nothing is left out exactly when the whole result equals
// the edited image, and applied again says "already applied" and changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "opened_image.h"
#include "edit/image_state.h"
#include "fixtures/mod_fixtures.h"
#include "font/font_library.h"
#include "image/module_crc.h"
#include "image/module_io.h"
#include "mod/mod_apply.h"
#include "mod/mod_create.h"

namespace zelmor {
namespace {

using testing::Opened;

using Bytes = std::vector<std::uint8_t>;

// The bytes as the verified save writes them: every CRC fixed.
Bytes Saved(Bytes bytes) {
    ModuleTable table;
    WalkModuleChain(bytes, table);
    (void)FixModuleCrcs(table, bytes);
    return bytes;
}

// `name`'s segment with its length field moved by `delta` and the data bytes it gains or
// gives up set to `fill` (when `fillFreed`, the bytes a shorter length gives up too).
Bytes ResizedSegment(const Opened& o, const std::string& name, int delta, bool fillFreed) {
    const int i = o.Named(name);
    Bytes segment = *ModuleSegment(o.state.table, i, o.image);
    const std::int64_t length = o.Module(i).length;
    const std::int64_t newLength = length + delta;
    (void)WriteBE32(segment, kHeaderLengthOffset, static_cast<std::uint32_t>(newLength));
    const std::int64_t from = kHeaderNameOffset + std::min(length, newLength), to = kHeaderNameOffset + std::max(length, newLength);
    if (delta > 0 || fillFreed)
        for (std::int64_t k = from; k < to; ++k) segment[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(0xA0 + k % 7);
    return segment;
}

using Edit = std::function<void(Opened&)>;

template <class T>
void Require(const Result<T>& done) {
    ASSERT_TRUE(done.has_value()) << done.error().message;
}

Bytes DataWith(const Opened& o, const std::string& name, std::size_t size, std::uint8_t fill) {
    Bytes data = *ModuleData(o.state.table, o.Named(name), o.image);
    data.resize(size, fill);
    data[10] ^= 0x55;
    return data;
}

const struct EditCase {
    const char* what;
    Edit edit;
    bool givesBackAll;  // whether the mod turns BASE into the edited image byte for byte
} kEdits[] = {
    {"module import, longer", [](Opened& o) { Require(ImportModuleChecked(o.image, o.state, o.Named("channels"), DataWith(o, "channels", 2600, 0x3C))); }, true},
    // The import keeps the length field and the bytes behind a shorter file.
    {"module import, shorter", [](Opened& o) { Require(ImportModuleChecked(o.image, o.state, o.Named("channels"), DataWith(o, "channels", 1200, 0))); }, true},
    {"segment import, longer", [](Opened& o) { Require(ImportSegmentChecked(o.image, o.state, o.Named("channels"), ResizedSegment(o, "channels", 300, false))); }, true},
    {"segment import, shorter", [](Opened& o) { Require(ImportSegmentChecked(o.image, o.state, o.Named("channels"), ResizedSegment(o, "channels", -500, false))); }, true},
    // The bytes a shorter module gives up lie outside every module: not carried, and said.
    {"segment import, shorter, freed bytes changed", [](Opened& o) { Require(ImportSegmentChecked(o.image, o.state, o.Named("channels"), ResizedSegment(o, "channels", -500, true))); }, false},
    {"packed module", [](Opened& o) { Require(ImportModuleChecked(o.image, o.state, o.Named("resource"), DataWith(o, "resource", 5000, 0))); }, true},
    {"picture", [](Opened& o) { Require(ImportPictureStreamChecked(o.image, o.state, testing::ModdedPictureStream())); }, true},
    {"settings", [](Opened& o) { Require(StoreSettingsChecked(o.image, o.state, 1, 9)); }, true},
    {"font", [](Opened& o) { Require(ImportFontGlyphsChecked(o.image, o.state, testing::ModdedFontList(), testing::ModdedFontGlyphs())); }, true},
    {"all of them", [](Opened& o) { o = Opened(testing::WithModdedEdits(o.image)); }, true},
};

// The parts the mod carries hold the same bytes in `result` and `modded`.
void ExpectCarriedPartsEqual(const Mod& mod, const Opened& result, const Opened& modded) {
    for (const ModEntry& e : mod.manifest.entries) {
        SCOPED_TRACE(e.Label());
        switch (e.kind) {
            case ModEntryKind::Module: {
                const int r = FindModuleByName(result.state.table, e.module, e.occurrence);
                const int m = FindModuleByName(modded.state.table, e.module, e.occurrence);
                ASSERT_GE(r, 0);
                ASSERT_GE(m, 0);
                EXPECT_EQ(result.Module(r).length, modded.Module(m).length);
                EXPECT_EQ(*ModuleData(result.state.table, r, result.image), *ModuleData(modded.state.table, m, modded.image));
                break;
            }
            case ModEntryKind::Picture: {
                const auto stream = [](const Opened& o) {
                    auto data = ModuleDataBytes(o.image, o.Module(o.state.table.PictureIndex()));
                    return Bytes(data->begin(), data->end());
                };
                EXPECT_EQ(stream(result), stream(modded));
                break;
            }
            case ModEntryKind::Settings:
                for (const auto position : {TablePosition::ModeByte, TablePosition::DwellByte})
                    EXPECT_EQ(result.image[static_cast<std::size_t>(*result.state.table.Position(position))],
                              modded.image[static_cast<std::size_t>(*modded.state.table.Position(position))]);
                break;
            case ModEntryKind::Font: {
                const std::size_t n = mod.Payload(e).size() / kModFontRecordBytes;
                const ByteView x = MainCodeData(result.image, result.state.table), y = MainCodeData(modded.image, modded.state.table);
                const auto xs = x.subspan(static_cast<std::size_t>(result.state.font.codeTableStart), 2 * n);
                const auto ys = y.subspan(static_cast<std::size_t>(modded.state.font.codeTableStart), 2 * n);
                EXPECT_TRUE(std::equal(xs.begin(), xs.end(), ys.begin(), ys.end()));
                const auto gx = LibraryGlyphs(result.state.font, x), gy = LibraryGlyphs(modded.state.font, y);
                ASSERT_TRUE(gx && gy);
                EXPECT_TRUE(std::equal(gx->begin(), gx->begin() + static_cast<long>(72 * n), gy->begin()));
                break;
            }
        }
    }
}

TEST(ModGivesBack, WhatItRecordsForEveryEdit) {
    const Bytes base = testing::BuildModImages().v1;
    for (const EditCase& c : kEdits) {
        SCOPED_TRACE(c.what);
        Opened edited(base);
        c.edit(edited);
        if (::testing::Test::HasFatalFailure()) return;
        const Opened modded(Saved(edited.image));
        const Opened original(base);
        auto made = CreateMod(original.image, original.state.table, modded.image, modded.state.table, {});
        ASSERT_TRUE(made.has_value()) << made.error().message;
        // Through the archive, as a user passes it on.
        auto read = ReadModArchive(*WriteModArchive(*made));
        ASSERT_TRUE(read.has_value()) << read.error().message;
        const Mod& mod = *read;
        std::string notCarried;
        for (const std::string& line : mod.manifest.notCarried) notCarried += line + "\n";

        Opened target(base);
        const ModApplyReport report = ApplyMod(target.image, target.state, mod);
        ASSERT_FALSE(report.Refused()) << report.refusals.front();
        const Opened result(Saved(target.image));
        ExpectCarriedPartsEqual(mod, result, modded);
        EXPECT_EQ(result.image == modded.image, c.givesBackAll);
        EXPECT_EQ(mod.manifest.notCarried.empty(), result.image == modded.image) << notCarried;

        Opened again(result.image);
        const ModApplyReport second = ApplyMod(again.image, again.state, mod);
        ASSERT_FALSE(second.Refused()) << second.refusals.front();
        for (const ModEntryOutcome& e : second.applied) EXPECT_TRUE(e.alreadyApplied) << e.label << ": " << e.text;
        EXPECT_EQ(again.image, result.image);
    }
}

}  // namespace
}  // namespace zelmor
