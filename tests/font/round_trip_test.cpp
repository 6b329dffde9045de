// A character list exported from an image imports back exactly: the same font record
// (only the glyph data length may follow the new glyphs) and the same whole list. Lists
// that would leave a library the locator finds elsewhere, or not at all, are refused
// before anything is written, naming the character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit/image_state.h"
#include "fixtures/character_list_files.h"
#include "font/character_list.h"
#include "fixtures/sample_font_library.h"
#include "fixtures/image_builder.h"

namespace zelmor {
namespace {

struct SampleImage {
    std::vector<std::uint8_t> bytes;
    ImageState state;
    std::vector<std::uint8_t> list;  // the image's own exported list

    SampleImage() {
        const auto sample = BuildSampleFontLibrary();
        EXPECT_TRUE(sample) << sample.error().message;
        std::vector<std::uint8_t> mainCode(kSampleFontLibraryOffset, 0x27);
        mainCode.insert(mainCode.end(), sample->bytes.begin(), sample->bytes.end());
        mainCode.insert(mainCode.end(), 4096, 0x27);
        bytes = ImageWithMainCode(std::move(mainCode));
        RewalkImage(bytes, state, WalkReason::Open);
        list = ExportList(bytes, state);
    }
    static std::vector<std::uint8_t> ExportList(ByteView image, const ImageState& s) {
        const auto exported = ExportCharacterListBytes(s.font, MainCodeData(image, s.table));
        EXPECT_TRUE(exported);
        return exported ? *exported : std::vector<std::uint8_t>{};
    }
};

FontLibrary WithoutLength(FontLibrary f) {
    f.glyphDataLength = 0;
    return f;
}

TEST(FontRoundTrip, AnImagesOwnListImportsBackWithTheSameRecordAndList) {
    SampleImage s;
    ASSERT_TRUE(s.state.font.located());
    ASSERT_GT(s.state.font.charCount, 300);
    const FontLibrary opened = s.state.font;
    // The whole list, and its first 300 characters (the entries behind them are kept).
    for (const std::size_t characters : {static_cast<std::size_t>(opened.charCount), std::size_t{300}}) {
        SCOPED_TRACE(characters);
        std::vector<std::uint8_t> image = s.bytes;
        ImageState state = s.state;
        const std::vector<std::uint8_t> list(s.list.begin(), s.list.begin() + 2 + 2 * static_cast<std::ptrdiff_t>(characters));
        const auto imported = ImportFontChecked(image, state, list, RasterSettings{});
        ASSERT_TRUE(imported) << imported.error().message;
        // Opened afresh from the bytes: the same record and the same whole list.
        ImageState reopened;
        RewalkImage(image, reopened, WalkReason::Open);
        EXPECT_EQ(WithoutLength(reopened.font), WithoutLength(opened));
        EXPECT_EQ(SampleImage::ExportList(image, reopened), s.list);
    }
}

TEST(FontRoundTrip, ListsThatWouldMoveOrLoseTheLibraryAreRefused) {
    SampleImage s;
    const std::u16string own = [&] {
        std::u16string text;
        for (std::size_t k = 2; k + 1 < s.list.size(); k += 2) text += static_cast<char16_t>(s.list[k] | s.list[k + 1] << 8);
        return text;
    }();
    // The whole length, but two other first-level hanzi (their map records are there) in
    // place of the closing pair.
    std::u16string noPair = own;
    std::u16string others;
    for (const char16_t c : fixtures::FirstLevelHanzi(4000))
        if (own.find(c) == std::u16string::npos && others.size() < 2) others += c;
    noPair.replace(noPair.size() - 2, 2, others);
    const std::u16string pairInside = own.substr(0, 10) + u"\u9F50\u9F99" + own.substr(12, 50);
    const std::u16string secondLevel = u"\u4E00\u4E8D\u4E0C";  // no record of theirs in the map
    const struct {
        const char* what;
        std::u16string list;
        std::string named;
    } cases[] = {
        {"closing pair missing", noPair, "U+9F50"},
        {"closing pair in the middle", pairInside, "第 11 个字 U+9F50"},
        {"the map's first record would change", secondLevel, "U+963F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> image = s.bytes;
        ImageState state = s.state;
        const auto imported = ImportFontChecked(image, state, fixtures::Utf16ListFile(c.list), RasterSettings{});
        ASSERT_FALSE(imported);
        EXPECT_NE(imported.error().message.find(c.named), std::string::npos) << imported.error().message;
        EXPECT_EQ(image, s.bytes);
        EXPECT_EQ(state.font, s.state.font);
        EXPECT_TRUE(state.editedRanges.empty());
    }
}

}  // namespace
}  // namespace zelmor
