// "补字": the characters the texts use and the library lacks take the entries of characters no
// string uses (rare ones first), the held glyphs stay as stored, and every case that cannot be
// done whole is refused before anything is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp936.h"
#include "edit/image_document.h"
#include "edit/missing_glyphs.h"
#include "fixtures/image_builder.h"
#include "fixtures/menu_text_fixtures.h"
#include "font/glyph.h"
#include "font/library_text.h"
#include "font/text_import.h"

namespace zelmor {
namespace {

// ImageWithMainCode puts the main code data here.
constexpr std::size_t kDataStart = 0x30080;

fixtures::FontLibrarySpec Gb2312Library() {
    fixtures::FontLibrarySpec spec;
    spec.hanzi = fixtures::Gb2312HanziFrom4E00();
    spec.fullMap = true;
    return spec;
}

// The image with a zero-terminated GB2312 string of one character at module offset 0x190:
// no text, but a string the receiver may draw.
std::vector<std::uint8_t> WithSingleCharacterString(std::vector<std::uint8_t> image, std::uint8_t lead, std::uint8_t trail) {
    image[kDataStart + 0x190] = lead;
    image[kDataStart + 0x191] = trail;
    image[kDataStart + 0x192] = 0;
    return image;
}

std::u32string Held(const ImageDocument& document) {
    const ByteView main = MainCodeData(document.Bytes(), document.Table());
    const FontLibrary& f = document.Font();
    std::u32string held;
    for (std::int32_t k = 0; k < f.charCount; ++k)
        held += static_cast<char32_t>(main[f.codeTableStart + 2 * k] | main[f.codeTableStart + 2 * k + 1] << 8);
    return held;
}

struct PlanCase {
    const char* name;
    bool singleString;               // 丬 (E3 DC) stands alone in a string
    std::vector<std::string> typed;  // texts typed and not yet written
    std::u32string missing;
    std::u32string replaced;
};

// Missing: 单 U+5355 and 菜 U+83DC of the fixture's texts, plus what is typed. The entries given
// up are the second level's from the highest GB2312 code down (iconv: 丬 E3DC, 亵 D9F4, 亳 D9F1,
// 亠 D9EF, 仝 D9DA), skipping those a string or a typed text uses.
TEST(MissingGlyphs, TakesTheEntriesOfTheRarestCharactersNoStringUses) {
    const PlanCase cases[] = {
        {"texts only", false, {}, U"单菜", U"丬亵"},
        {"a typed text counts", false, {"亵亳午"}, U"午单菜", U"丬亠仝"},
        {"a one-character string keeps its entry", true, {}, U"单菜", U"亵亳"},
    };
    for (const PlanCase& c : cases) {
        auto image = fixtures::ImageWithMenuTexts(Gb2312Library());
        if (c.singleString) image = WithSingleCharacterString(image, 0xE3, 0xDC);
        ImageDocument document;
        document.Open(FirmwareImage{image, "fw.bin"});
        const std::u32string before = Held(document);
        const auto plan = PlanMissingGlyphs(document.Bytes(), document.State(), c.typed);
        ASSERT_TRUE(plan) << c.name << ": " << plan.error().message;
        EXPECT_EQ(Utf32ToUtf8(plan->missing), Utf32ToUtf8(c.missing)) << c.name;
        EXPECT_EQ(Utf32ToUtf8(plan->replaced), Utf32ToUtf8(c.replaced)) << c.name;
        // The list is the code table with exactly those entries replaced, in place.
        ASSERT_EQ(plan->list.size(), 2 + 2 * before.size()) << c.name;
        std::u32string expected = before;
        for (std::size_t k = 0; k < c.replaced.size(); ++k) expected[expected.find(c.replaced[k])] = c.missing[k];
        std::u32string listed;
        for (std::size_t i = 2; i < plan->list.size(); i += 2) listed += static_cast<char32_t>(plan->list[i] | plan->list[i + 1] << 8);
        EXPECT_EQ(Utf32ToUtf8(listed), Utf32ToUtf8(expected)) << c.name;
    }
}

// The import of the plan's list: the missing characters held, every other glyph as it was,
// the library found where it was, the texts untouched, one undo step back to the opened bytes.
TEST(MissingGlyphs, ImportKeepsEveryOtherGlyphAndIsOneStep) {
    ImageDocument document;
    document.Open(FirmwareImage{fixtures::ImageWithMenuTexts(Gb2312Library()), "fw.bin"});
    const std::vector<std::uint8_t> opened(document.Bytes().begin(), document.Bytes().end());
    const FontLibrary library = document.Font();
    const auto plan = PlanMissingGlyphs(document.Bytes(), document.State(), {});
    ASSERT_TRUE(plan) << plan.error().message;
    const std::u32string before = Held(document);

    const auto imported = document.ImportFont(plan->list, RasterSettings{}, {}, [](const GlyphCut&) { return false; },
                                              kMissingGlyphsLabel, true);
    ASSERT_TRUE(imported) << imported.error().message;
    EXPECT_EQ(imported->drawn, 2);
    EXPECT_EQ(imported->kept, library.charCount - 2);
    // Found where it was; only the trimmed data's length moved within the same capacity.
    FontLibrary found = document.Font();
    EXPECT_NE(found.glyphDataLength, library.glyphDataLength);
    found.glyphDataLength = library.glyphDataLength;
    EXPECT_EQ(found, library);
    const std::u32string after = Held(document);
    const ByteView oldMain = MainCodeData(opened, document.Table());
    const ByteView newMain = MainCodeData(document.Bytes(), document.Table());
    for (std::int32_t k = 0; k < library.charCount; ++k) {
        if (plan->replaced.find(before[static_cast<std::size_t>(k)]) != std::u32string::npos) {
            EXPECT_NE(plan->missing.find(after[static_cast<std::size_t>(k)]), std::u32string::npos) << k;
            continue;
        }
        EXPECT_EQ(after[static_cast<std::size_t>(k)], before[static_cast<std::size_t>(k)]) << k;
        EXPECT_EQ(*LibraryGlyph(document.Font(), newMain, k), *LibraryGlyph(library, oldMain, k)) << k;
    }
    for (const auto& t : fixtures::MenuFixtureTexts())
        EXPECT_TRUE(std::equal(oldMain.begin() + t.moduleOffset, oldMain.begin() + t.moduleOffset + t.room + 1,
                               newMain.begin() + t.moduleOffset));
    const auto again = PlanMissingGlyphs(document.Bytes(), document.State(), {});
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->NothingMissing());
    EXPECT_TRUE(again->list.empty());

    ASSERT_EQ(document.Undo(), std::string(kMissingGlyphsLabel));
    EXPECT_TRUE(std::equal(opened.begin(), opened.end(), document.Bytes().begin(), document.Bytes().end()));
}

TEST(MissingGlyphs, RefusesWhatCannotBeDoneWhole) {
    // Every held character typed: nothing can give up its entry; all but 丌 typed: one of two fits.
    std::string all;
    for (const std::uint16_t c : fixtures::Gb2312HanziFrom4E00()) all += Utf32ToUtf8(std::u32string(1, c));
    std::string allBut = all;
    allBut.erase(allBut.find("丌"), std::string("丌").size());
    fixtures::FontLibrarySpec few = Gb2312Library();
    few.hanzi.resize(30);  // 32 characters with the closing pair: too few to rebuild
    const struct {
        const char* name;
        fixtures::FontLibrarySpec spec;
        std::vector<std::string> typed;
        ErrorCode code;
        const char* says;
    } cases[] = {
        {"no entry to give up", Gb2312Library(), {all}, ErrorCode::DoesNotFit, "缺少的 2 个字中只能放下 0 个"},
        {"one entry to give up", Gb2312Library(), {allBut}, ErrorCode::DoesNotFit, "缺少的 2 个字中只能放下 1 个"},
        // U+4E00 .. U+4E95 as they come: 64 entries outside GB2312, which no import can rebuild.
        {"entries outside GB2312", fixtures::FontLibrarySpec{}, {}, ErrorCode::Unsupported, "有 64 个字不在 GB2312 中或重复"},
        {"library too small", few, {}, ErrorCode::NotFound, kNoLibraryMessage},
    };
    for (const auto& c : cases) {
        ImageDocument document;
        document.Open(FirmwareImage{fixtures::ImageWithMenuTexts(c.spec), "fw.bin"});
        const auto plan = PlanMissingGlyphs(document.Bytes(), document.State(), c.typed);
        ASSERT_FALSE(plan) << c.name;
        EXPECT_EQ(plan.error().code, c.code) << c.name;
        EXPECT_NE(plan.error().message.find(c.says), std::string::npos) << c.name << ": " << plan.error().message;
    }
    // A packed main code: the texts' own refusal.
    ImageDocument packed;
    packed.Open(FirmwareImage{ImageWithMainCode(fixtures::MainCodeWithTexts(Gb2312Library()), true), "fw.bin"});
    const auto refused = PlanMissingGlyphs(packed.Bytes(), packed.State(), {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::Unsupported);
}

}  // namespace
}  // namespace zelmor
