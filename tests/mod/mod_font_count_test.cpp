// A font entry that carries every character of the base library, the closing pair
// included, fits only a library of that count; one that carries fewer characters fits a
// larger library and leaves the characters behind them as they were.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/cp936.h"
#include "edit/image_state.h"
#include "fixtures/compared_images.h"
#include "fixtures/font_library_builder.h"
#include "font/glyph.h"
#include "mod/mod_apply.h"
#include "mod/mod_create.h"

namespace zelmor {
namespace {

using fixtures::GlyphBytes;

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

std::uint16_t GbCode(char16_t character) {
    const auto gb = Utf16ToCp936(std::u16string(1, character));
    EXPECT_EQ(gb.size(), 2u);
    return gb.size() == 2 ? static_cast<std::uint16_t>(gb[0] << 8 | gb[1]) : 0;
}

// An image whose main code holds a standard library of `characters` characters: U+4E00,
// then GB2312 characters from B0A2 "阿" on, then the closing pair; and a GB2312 map that
// already holds a record for each of them, in ascending code from B0A1.
std::vector<std::uint8_t> ImageWithLibrary(int characters, std::vector<std::pair<int, GlyphBytes>> glyphs = {}) {
    fixtures::FontLibrarySpec spec;
    spec.standard = true;
    spec.hanziBeforePair = characters - 2;
    spec.withMap = false;
    spec.glyphOverrides = std::move(glyphs);
    fixtures::BuiltFontLibrary library = fixtures::BuildFontLibrary(spec);
    std::vector<char16_t> points = {u'\u554A'};  // B0A1, the map's record before the anchor
    for (int k = 0; k < characters; ++k) {
        char16_t point = library.codes[static_cast<std::size_t>(k)];
        if (k > 0 && k < characters - 2) {
            const std::uint8_t gb[2] = {0xB0, static_cast<std::uint8_t>(0xA1 + k)};
            point = Cp936ToUtf16(ByteView(gb, 2)).at(0);
            library.data[static_cast<std::size_t>(library.codeTableStart + 2 * k)] = static_cast<std::uint8_t>(point);
            library.data[static_cast<std::size_t>(library.codeTableStart + 2 * k + 1)] = static_cast<std::uint8_t>(point >> 8);
        }
        points.push_back(point);
    }
    std::sort(points.begin(), points.end(), [](char16_t a, char16_t b) { return GbCode(a) < GbCode(b); });
    for (const char16_t point : points) {
        Put16(library.data, GbCode(point));
        Put16(library.data, point);
    }
    std::vector<ModuleSpec> modules = testing::ComparedImageModules();
    modules[testing::kComparedMainCode].data = library.data;
    return BuildImage(modules);
}

struct Opened {
    std::vector<std::uint8_t> image;
    ImageState state;
    explicit Opened(std::vector<std::uint8_t> bytes) : image(std::move(bytes)) { RewalkImage(image, state, WalkReason::Open); }
    std::vector<std::uint8_t> Glyphs() const {
        auto glyphs = LibraryGlyphs(state.font, MainCodeData(image, state.table));
        EXPECT_TRUE(glyphs.has_value());
        return glyphs ? *glyphs : std::vector<std::uint8_t>{};
    }
};

Mod MakeMod(const Opened& base, const Opened& modded) {
    auto mod = CreateMod(base.image, base.state.table, modded.image, modded.state.table, {});
    EXPECT_TRUE(mod.has_value()) << (mod ? "" : mod.error().message);
    return mod ? *mod : Mod{};
}

std::vector<std::uint8_t> GlyphAt(const std::vector<std::uint8_t>& glyphs, int k) {
    return {glyphs.begin() + k * kGlyphBytes, glyphs.begin() + (k + 1) * kGlyphBytes};
}

constexpr int kBaseCount = 62;
constexpr int kLargerCount = 82;

TEST(ModFontCount, TheLibrariesAreFoundWithTheirCounts) {
    for (const int count : {kBaseCount, kLargerCount}) {
        const Opened o(ImageWithLibrary(count));
        ASSERT_TRUE(o.state.font.located()) << count;
        EXPECT_TRUE(o.state.font.standardLayout);
        EXPECT_EQ(o.state.font.charCount, count);
        EXPECT_GE(o.state.font.mapTable, 0);
    }
}

// A change to the last character's glyph makes n the whole count: the entry ends with
// the closing pair and is refused by a library of another count, naming both counts.
TEST(ModFontCount, AnEntryOfTheWholeLibraryFitsOnlyALibraryOfThatCount) {
    const GlyphBytes changed = fixtures::SingleByteGlyph(40, 0x3C);
    const Opened base(ImageWithLibrary(kBaseCount));
    const Opened modded(ImageWithLibrary(kBaseCount, {{kBaseCount - 1, changed}}));
    const Mod mod = MakeMod(base, modded);
    ASSERT_EQ(mod.manifest.entries.size(), 1u);
    const ModEntry& entry = mod.manifest.entries[0];
    ASSERT_EQ(entry.kind, ModEntryKind::Font);
    const std::vector<std::uint8_t>& payload = mod.Payload(entry);
    ASSERT_EQ(payload.size(), kBaseCount * kModFontRecordBytes);
    const auto codeAt = [&](int k) { return payload[k * kModFontRecordBytes] | payload[k * kModFontRecordBytes + 1] << 8; };
    EXPECT_EQ(codeAt(kBaseCount - 2), 0x9F50);
    EXPECT_EQ(codeAt(kBaseCount - 1), 0x9F99);

    Opened larger(ImageWithLibrary(kLargerCount));
    const std::vector<std::uint8_t> untouched = larger.image;
    const ModApplyReport refused = ApplyMod(larger.image, larger.state, mod);
    ASSERT_EQ(refused.refusals.size(), 1u);
    const std::string& why = refused.refusals[0];
    EXPECT_NE(why.find("字库"), std::string::npos) << why;
    EXPECT_NE(why.find(std::to_string(kBaseCount)), std::string::npos) << why;
    EXPECT_NE(why.find(std::to_string(kLargerCount)), std::string::npos) << why;
    EXPECT_NE(why.find("同样字数"), std::string::npos) << why;
    EXPECT_EQ(larger.image, untouched);
    EXPECT_EQ(larger.state.font.charCount, kLargerCount);

    // A library of the same count, in another image (the main code differs elsewhere),
    // takes it whole: the last glyph is the modded one, the library is found as before.
    std::vector<std::uint8_t> other = ImageWithLibrary(kBaseCount);
    Opened same(other);
    const ModuleEntry& code = same.state.table.modules[static_cast<std::size_t>(testing::kComparedMainCode)];
    same.image[static_cast<std::size_t>(code.start) + 128 + 100] ^= 0x21;
    RewalkImage(same.image, same.state, WalkReason::Open);
    const FontLibrary before = same.state.font;
    const ModApplyReport applied = ApplyMod(same.image, same.state, mod);
    ASSERT_FALSE(applied.Refused()) << applied.refusals[0];
    EXPECT_EQ(same.state.font, before);
    EXPECT_EQ(GlyphAt(same.Glyphs(), kBaseCount - 1), std::vector<std::uint8_t>(changed.begin(), changed.end()));
    EXPECT_EQ(same.Glyphs(), modded.Glyphs());
}

// A change to the fourth character: four characters travel, and a larger library takes
// them in front of its own, keeping every character behind them and its count.
TEST(ModFontCount, AnEntryOfFewerCharactersFitsALargerLibrary) {
    const GlyphBytes changed = fixtures::SingleByteGlyph(30, 0x81);
    const Opened base(ImageWithLibrary(kBaseCount));
    const Opened modded(ImageWithLibrary(kBaseCount, {{3, changed}}));
    const Mod mod = MakeMod(base, modded);
    ASSERT_EQ(mod.manifest.entries.size(), 1u);
    ASSERT_EQ(mod.Payload(mod.manifest.entries[0]).size(), 4 * kModFontRecordBytes);

    Opened larger(ImageWithLibrary(kLargerCount));
    const std::vector<std::uint8_t> glyphsBefore = larger.Glyphs();
    const FontLibrary before = larger.state.font;
    const ModApplyReport applied = ApplyMod(larger.image, larger.state, mod);
    ASSERT_FALSE(applied.Refused()) << applied.refusals[0];
    EXPECT_EQ(larger.state.font, before);
    const std::vector<std::uint8_t> glyphsAfter = larger.Glyphs();
    EXPECT_EQ(GlyphAt(glyphsAfter, 3), std::vector<std::uint8_t>(changed.begin(), changed.end()));
    for (int k = 0; k < kLargerCount; ++k)
        if (k != 3) {
            EXPECT_EQ(GlyphAt(glyphsAfter, k), GlyphAt(glyphsBefore, k)) << k;
        }
}

}  // namespace
}  // namespace zelmor
